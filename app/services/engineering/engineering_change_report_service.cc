/*
 * Prices the lines of engineering change orders per machine and counts change orders and requests
 * by month. savingsFor() loads the orders, pairs each change line with a line of the order's BOM
 * where one fits, and asks one CostBook for the unit cost; the book goes down through
 * sub-assemblies and remembers what it has found until the call ends. summary() reads both tables
 * from a common start date and passes each set of rows to rollup() with its own tests for done and
 * rejected. Both reports come back empty when no organization is set.
 */
#include "app/services/engineering/engineering_change_report_service.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/engineering/eco_service.h"
#include "app/services/identity/auth_service.h"

namespace app {

namespace {

using base::Json;

// Treats empty text as missing, so a blank part number on a change line matches no BOM line and
// the BOM's own value can fill in.
std::optional<std::string> nonEmpty(const std::optional<std::string>& text) {
  if (text && !text->empty()) return text;
  return std::nullopt;
}

std::string_view statusOf(const supabase::Row& row) {
  const auto status = row.find("status");
  return status && status->isString() ? status->string() : std::string_view();
}

// Prices parts and assemblies for one calculation; every key is read at most once.
class CostBook {
 public:
  explicit CostBook(std::string organizationId) : organizationId_(std::move(organizationId)) {}

  // Taken by value, the arguments stay alive across the read. An id wins over a number, and the
  // two make different keys, so a part asked for both ways is read once for each.
  base::Future<std::optional<double>> forPart(std::optional<std::int64_t> partId,
                                              std::optional<std::string> partNumber) {
    if (!partId && !nonEmpty(partNumber)) co_return std::nullopt;
    const std::string key =
        partId ? "id:" + std::to_string(*partId) : "pn:" + *partNumber;
    if (auto it = partCosts_.find(key); it != partCosts_.end()) co_return it->second;
    auto query = SupaLoom::client()->from("parts");
    query.select("cost, standard_cost, average_cost, last_purchase_cost")
        .eq("organization_id", organizationId_);
    if (partId)
      query.eq("id", *partId);
    else
      query.eq("part_number", *partNumber);
    query.limit(1);
    const Json rows = co_await query.execute();
    std::optional<double> cost;
    if (rows.is_array() && !rows.empty()) {
      const Json& row = rows.front();
      const auto at = [&](const char* column) { return row.value(column, Json()); };
      // The order of this list decides, not that of the select: a standard cost of 0 and a cost of
      // 4 give 4.
      cost = EngineeringChangeReportService::firstPositive(
          {at("standard_cost"), at("cost"), at("average_cost"), at("last_purchase_cost")});
    }
    // A part with no row or no cost is stored as well, so asking again costs no read. A read that
    // throws stores nothing.
    partCosts_[key] = cost;
    co_return cost;
  }

  base::Future<std::optional<double>> forAssembly(std::int64_t bomId, int depth = 0) {
    // The outermost BOM has depth 0, so a path of up to nine nested BOMs is read.
    if (depth > 8) co_return std::nullopt;
    if (auto it = assemblyCosts_.find(bomId); it != assemblyCosts_.end()) co_return it->second;
    // Taken before the lines are read, so a BOM inside itself finds no cost.
    assemblyCosts_[bomId] = std::nullopt;
    double sum = 0;
    bool any = false;
    for (const BomLine& line : co_await BuildOrderService::instance().getLinesForBom(bomId)) {
      const std::optional<double> cost = line.componentBomId
                                             ? co_await forAssembly(*line.componentBomId, depth + 1)
                                             : co_await forPart(line.partId, line.partNumber);
      // A line without a cost is left out and does not void the assembly: two pumps at 10 and a
      // hose without a cost give 20. With no priced line at all the answer is no cost, not 0.
      if (!cost) continue;
      sum += *cost * line.quantity;
      any = true;
    }
    const std::optional<double> answer = any ? std::optional<double>(sum) : std::nullopt;
    assemblyCosts_[bomId] = answer;
    co_return answer;
  }

 private:
  std::string organizationId_;
  std::unordered_map<std::string, std::optional<double>> partCosts_;
  std::unordered_map<std::int64_t, std::optional<double>> assemblyCosts_;
};

// March 2026 gives 202603. The keys sort by date, which rollup()'s map relies on, and
// utcMonthKey() must build them the same way.
int monthKey(const base::DateTime& date) { return date.year() * 100 + date.month(); }

// The backend writes every timestamp in UTC ("2026-03-02T08:00:00.123+00:00"), and the month of
// a UTC text is the one written, so most rows need no full parse.
std::optional<int> utcMonthKey(std::string_view text) {
  // The shortest accepted text, "2026-03-02T08:00:00Z", has 20 characters, so the fixed positions
  // up to 18 used below are in range.
  if (text.size() < 20 || text[4] != '-' || text[7] != '-') return std::nullopt;
  // With another offset the month written may not be the UTC month, so such a text goes to the
  // parser.
  if (!text.ends_with("+00:00") && !text.ends_with("Z")) return std::nullopt;
  // Anything not in the backend's own shape is left to the parser.
  if (text[10] != 'T' || text[13] != ':' || text[16] != ':') return std::nullopt;
  for (const std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u, 11u, 12u, 14u, 15u, 17u, 18u})
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  const int month = (text[5] - '0') * 10 + (text[6] - '0');
  const int day = (text[8] - '0') * 10 + (text[9] - '0');
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  const int year = ((text[0] - '0') * 10 + (text[1] - '0')) * 100 + (text[2] - '0') * 10 +
                   (text[3] - '0');
  return year * 100 + month;
}

}  // namespace

// Lines without a cost change by 0 and so add to neither this sum nor the removed one; unpriced()
// is where they show.
double ChangeSavings::addedPerMachine() const {
  double sum = 0;
  for (const auto& line : lines)
    if (line.costChange() > 0) sum += line.costChange();
  return sum;
}

double ChangeSavings::removedPerMachine() const {
  double sum = 0;
  for (const auto& line : lines)
    if (line.costChange() < 0) sum -= line.costChange();
  return sum;
}

std::vector<SavingsLine> ChangeSavings::unpriced() const {
  std::vector<SavingsLine> out;
  for (const auto& line : lines)
    if (!line.priced) out.push_back(line);
  return out;
}

EngineeringChangeReportService& EngineeringChangeReportService::instance() {
  static EngineeringChangeReportService service;
  return service;
}

// The type is checked before the value is read, so null and text are passed over, as are infinity,
// 0 and negative numbers.
std::optional<double> EngineeringChangeReportService::firstPositive(
    const std::vector<Json>& values) {
  for (const Json& value : values)
    if (value.is_number()) {
      const double number = value.get<double>();
      if (std::isfinite(number) && number > 0) return number;
    }
  return std::nullopt;
}

double EngineeringChangeReportService::qtyChange(std::string_view action,
                                                 std::optional<double> newQty,
                                                 std::optional<double> oldQty,
                                                 std::optional<double> bomQty) {
  if (action == "add") return newQty.value_or(1);
  // What leaves the machine is what the BOM holds, so its quantity comes before the one on the
  // change line.
  if (action == "remove") return -(bomQty ? *bomQty : newQty.value_or(1));
  // From 2 to 5 gives 3 even if the BOM says 9; with no new quantity the change is 0, not a
  // removal.
  const double old = oldQty ? *oldQty : bomQty.value_or(0);
  return newQty.value_or(old) - old;
}

base::DateTime EngineeringChangeReportService::windowStart(int months,
                                                           const base::DateTime& today) {
  const base::DateTime local = today.toLocal();
  // The month may come out at 0 or below and is carried into earlier years: January 2026 with 3
  // months gives month −1, which is November 2025.
  return base::DateTime::local(local.year(), local.month() - (months - 1), 1);
}

ChangeRollup EngineeringChangeReportService::rollup(const StatusTest& done,
                                                    const StatusTest& rejected, int months,
                                                    const supabase::Rows& rows,
                                                    const base::DateTime& start) {
  ChangeRollup out;
  std::map<int, ChangeMonth> byMonth;
  // Every month of the window gets an entry up front, so a month without rows still appears with
  // zeros, and a row whose key is not here belongs to no month.
  for (int i = 0; i < months; ++i) {
    const base::DateTime first = base::DateTime::local(start.year(), start.month() + i, 1);
    byMonth.emplace(monthKey(first), ChangeMonth{.month = first});
  }
  // Taken before any row is skipped, so rows that fit no month still count here and, by the
  // subtraction below, as open.
  out.raised = static_cast<int>(rows.size());
  for (const supabase::Row& row : rows) {
    const auto created = row.find("created_at");
    const std::string_view text =
        created && created->isString() ? created->string() : std::string_view();
    std::optional<int> key = utcMonthKey(text);
    if (!key) {
      const auto parsed = base::DateTime::tryParse(text);
      if (!parsed) continue;
      key = monthKey(*parsed);
    }
    const auto it = byMonth.find(*key);
    if (it == byMonth.end()) continue;
    const std::string_view status = statusOf(row);
    ++it->second.raised;
    if (done(status)) {
      ++it->second.completed;
      ++out.completed;
    }
    if (rejected(status)) {
      ++it->second.rejected;
      ++out.rejected;
    }
  }
  // The two tests must not accept the same status, or one row would be taken off twice.
  out.stillOpen = out.raised - out.completed - out.rejected;
  for (auto& [key, month] : byMonth) out.months.push_back(month);
  return out;
}

base::Future<ChangeSavings> EngineeringChangeReportService::savingsFor(
    std::vector<std::int64_t> ecoIds) {
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId || ecoIds.empty()) co_return ChangeSavings{};
  std::vector<Json> ids(ecoIds.begin(), ecoIds.end());
  auto query = SupaLoom::client()->from("engineering_change_orders");
  // Sorting by id makes the order of the lines independent of the order of ecoIds, and an id given
  // twice still yields one order.
  query.select("id, eco_number, bom_id")
      .eq("organization_id", *organizationId)
      .in("id", ids)
      .order("id", true);
  const Json orders = co_await query.listAll();

  CostBook book(*organizationId);
  ChangeSavings out;
  for (const Json& order : orders) {
    const auto id = base::json::optional<std::int64_t>(order, "id");
    out.ecoNumbers.push_back(base::json::optional<std::string>(order, "eco_number").value_or(""));
    if (!id) continue;
    const std::vector<EngineeringChangeLine> lines = co_await EcoService::instance().getLines(*id);
    std::vector<BomLine> bomLines;
    if (const auto bomId = base::json::optional<std::int64_t>(order, "bom_id"))
      bomLines = co_await BuildOrderService::instance().getLinesForBom(*bomId);
    for (const EngineeringChangeLine& change : lines) {
      const auto changeNumber = nonEmpty(change.partNumber);
      const BomLine* match = nullptr;
      // An equal id or an equal number is enough, and the first such line of the BOM wins. Without
      // a BOM there is nothing to search and match stays null.
      for (const BomLine& line : bomLines)
        if ((change.partId && line.partId == change.partId) ||
            (changeNumber && line.partNumber == changeNumber)) {
          match = &line;
          break;
        }
      SavingsLine priced{.action = change.action};
      std::optional<double> cost;
      // A matched sub-assembly is priced by its contents, whatever part the change line names.
      // rolledUp is set even if no cost is found.
      if (match && match->componentBomId) {
        cost = co_await book.forAssembly(*match->componentBomId);
        priced.rolledUp = true;
      } else {
        const auto partId = change.partId ? change.partId : match ? match->partId : std::nullopt;
        const auto partNumber = changeNumber ? changeNumber
                                : match      ? nonEmpty(match->partNumber)
                                             : std::nullopt;
        cost = co_await book.forPart(partId, partNumber);
      }
      // Passing no value instead of 0 when nothing matched lets a removal fall back to the change
      // line's own quantity, then to 1.
      priced.qtyChange = qtyChange(change.action, change.qtyPer, change.oldQtyPer,
                                   match ? std::optional<double>(match->quantity) : std::nullopt);
      priced.partNumber = changeNumber                            ? *changeNumber
                          : match && nonEmpty(match->partNumber) ? *match->partNumber
                                                                  : "—";
      priced.description = nonEmpty(change.description)          ? *change.description
                           : match && nonEmpty(match->description) ? *match->description
                                                                    : "";
      priced.priced = cost.has_value();
      priced.unitCost = cost.value_or(0);
      out.lines.push_back(std::move(priced));
    }
  }
  std::sort(out.ecoNumbers.begin(), out.ecoNumbers.end());
  co_return out;
}

base::Future<EngineeringChangeSummary> EngineeringChangeReportService::summary(int months) {
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return EngineeringChangeSummary{};
  // One start date serves the query filters and the months of both rollups, so they cannot differ
  // if the month turns during the reads.
  const base::DateTime start = windowStart(months, base::DateTime::now());
  const std::string since = start.toUtc().toIso8601String();

  auto ordersQuery = SupaLoom::client()->from("engineering_change_orders");
  ordersQuery.select("id, status, created_at, applied_at, closed_at")
      .eq("organization_id", *organizationId)
      .gte("created_at", since);
  auto requestsQuery = SupaLoom::client()->from("engineering_change_requests");
  requestsQuery.select("id, status, created_at, reviewed_at, eco_id")
      .eq("organization_id", *organizationId)
      .gte("created_at", since);
  // Both reads page past the server's row cap and travel together.
  auto ordersRead = ordersQuery.listByKeyRanges("id");
  auto requestsRead = requestsQuery.listByKeyRanges("id");
  const supabase::Rows orders = co_await std::move(ordersRead);
  const supabase::Rows requests = co_await std::move(requestsRead);

  EngineeringChangeSummary out;
  // A cancelled order counts as rejected, and an approved one stays open until it is applied; for
  // a request, below, approval already counts as completed.
  out.orders = rollup([](std::string_view s) { return s == "applied"; },
                      [](std::string_view s) { return s == "rejected" || s == "cancelled"; },
                      months, orders, start);
  out.requests = rollup(
      [](std::string_view s) { return s == "converted" || s == "closed" || s == "approved"; },
      [](std::string_view s) { return s == "rejected"; }, months, requests, start);
  // Goes by the link to an order and not by status, so a rejected request with an eco_id counts
  // too.
  for (const supabase::Row& row : requests)
    if (const auto eco = row.find("eco_id"); eco && !eco->isNull()) ++out.convertedRequests;
  co_return out;
}

}  // namespace app
