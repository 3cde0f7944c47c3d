/*
 * Turns loosely typed JSON rows into expense reports with their receipts attached. Row values are
 * looked up through field and then type-checked, so an absent key, a wrong type or a row that is
 * not an object ends in a fallback instead of an exception. groupExpenses matches a receipt's
 * report_id to a report's id after both pass through expenseKey. The group methods read the stored
 * row afresh on each call and cache nothing.
 */
#include "app/expenses/expense_report.h"

#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "app/utils/text_format.h"

namespace app {
namespace {

// Returns a reference into row, or to one shared null value, so row must outlive the result.
const base::Json& field(const base::Json& row, const char* key) {
  static const base::Json none;
  if (!row.is_object()) return none;
  const auto it = row.find(key);
  return it == row.end() ? none : *it;
}

std::optional<std::string> textOf(const base::Json& value) {
  if (value.is_string()) return value.get<std::string>();
  return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> expenseKey(const base::Json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double d = std::trunc(value.get<double>());
    // Casting a double beyond the int64 range is undefined, so 1e19, infinity and NaN give no key;
    // -3.7 has already become -3 here.
    if (!std::isfinite(d) || std::fabs(d) > 9.0e18) return std::nullopt;
    return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

double expenseAmount(const base::Json& row) {
  const auto& amount = field(row, "amount");
  return amount.is_number() ? amount.get<double>() : 0.0;
}

std::int64_t expenseImageCount(const base::Json& row) {
  const auto& count = field(row, "image_count");
  // A count that is present wins even if unusable: the text "3" gives 0, whatever photo address is
  // stored.
  if (!count.is_null()) return expenseKey(count).value_or(0);
  const auto address = textOf(field(row, "receipt_image_url"));
  return address && !address->empty() ? 1 : 0;
}

std::string expenseKindLabel(const base::Json& kind) {
  return kind.is_string() && kind.get<std::string>() == "project" ? "Project" : "Trip";
}

std::optional<std::string> receiptAddBlock(bool reportChosen,
                                           const std::optional<std::string>& reportStatus) {
  if (!reportChosen) return std::nullopt;
  if (!reportStatus) return "That trip or project was not found.";
  if (*reportStatus != "draft") return "That trip or project is already submitted.";
  return std::nullopt;
}

std::int64_t ExpenseReportGroup::id() const { return expenseKey(field(report, "id")).value_or(0); }

std::string ExpenseReportGroup::title() const {
  const std::string title = trimmedText(textOf(field(report, "title")));
  return title.empty() ? "Report" : title;
}

std::string ExpenseReportGroup::status() const {
  // A missing or non-text status reads as draft, which makes the report open.
  return textOf(field(report, "status")).value_or("draft");
}

std::string ExpenseReportGroup::kind() const {
  return textOf(field(report, "kind")).value_or("trip");
}

std::optional<std::string> ExpenseReportGroup::approvalTier() const {
  return textOf(field(report, "approval_tier"));
}

double ExpenseReportGroup::total() const {
  double sum = 0;
  for (const auto& receipt : receipts) sum += expenseAmount(receipt);
  return sum;
}

std::vector<const ExpenseReportGroup*> GroupedExpenses::openReports() const {
  std::vector<const ExpenseReportGroup*> out;
  // The pointers aim into reports, so they last only while this object lives and that vector is
  // unchanged.
  for (const auto& group : reports)
    if (group.isOpen()) out.push_back(&group);
  return out;
}

std::vector<const ExpenseReportGroup*> GroupedExpenses::closedReports() const {
  std::vector<const ExpenseReportGroup*> out;
  for (const auto& group : reports)
    if (!group.isOpen()) out.push_back(&group);
  return out;
}

GroupedExpenses groupExpenses(const std::vector<base::Json>& reports,
                              const std::vector<base::Json>& receipts) {
  // Known ids are gathered first, so a receipt can be judged loose before any group exists.
  std::unordered_set<std::int64_t> known;
  for (const auto& report : reports)
    if (const auto id = expenseKey(field(report, "id"))) known.insert(*id);

  GroupedExpenses out;
  std::unordered_map<std::int64_t, std::vector<base::Json>> byReport;
  for (const auto& receipt : receipts) {
    const auto reportId = expenseKey(field(receipt, "report_id"));
    if (!reportId || !known.contains(*reportId)) {
      out.loose.push_back(receipt);
    } else {
      byReport[*reportId].push_back(receipt);
    }
  }
  for (const auto& report : reports) {
    const auto id = expenseKey(field(report, "id"));
    if (!id) continue;
    ExpenseReportGroup group{.report = report};
    // Copied, not moved: two report rows with the same id each get the full list.
    if (auto it = byReport.find(*id); it != byReport.end()) group.receipts = it->second;
    out.reports.push_back(std::move(group));
  }
  return out;
}

}  // namespace app
