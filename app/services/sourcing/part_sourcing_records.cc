/*
 * Turns backend JSON rows and catalog rows into typed sourcing records, and answers price,
 * lead-time and date questions from them. The fromMap readers share the column helpers below: a
 * missing or null optional column becomes a default or an empty value, while a missing key column
 * throws. PartSourcing reads its quotes through VendorQuote, and bestQuote, fastestQuote and
 * effectivePrice then work on that list alone. isStale and daysToLastBuy compare with the clock at
 * the time of the call, so their answers can change for an unchanged record.
 */
#include "app/services/sourcing/part_sourcing_records.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace app {
namespace {

using base::json::optional;

constexpr std::int64_t kMicrosPerDay = 86'400'000'000;

// Text that does not parse as a date, such as "soon", gives the same empty result as a missing
// column, so one bad date does not fail the row.
std::optional<base::DateTime> dateOf(const base::Json& row, const char* key) {
  const auto text = optional<std::string>(row, key);
  return text ? base::DateTime::tryParse(*text) : std::nullopt;
}

// Any number, its fraction cut toward zero.
std::optional<std::int64_t> cutNumber(const base::Json& row, const char* key) {
  // The double is read first to check the range: the 9.2e18 bound lies just under the int64 limit
  // of about 9.223e18, so the cast at the end stays defined. NaN and infinity are turned away for
  // the same reason.
  const auto n = optional<double>(row, key);
  if (!n || !std::isfinite(*n) || std::fabs(*n) >= 9.2e18) return std::nullopt;
  // A whole number is taken as an integer where possible, because a double cannot hold every
  // integer above 2^53 and a large id could change. Otherwise the fraction is dropped: 7.9 gives 7
  // and -7.9 gives -7.
  if (const auto exact = base::json::field<std::int64_t>(row, key); exact.ok()) return exact.value;
  return static_cast<std::int64_t>(std::trunc(*n));
}

// For key columns, where a default would point at the wrong record; `what` names the record type
// in the error text.
std::int64_t requiredCut(const base::Json& row, const char* key, const char* what) {
  const auto n = cutNumber(row, key);
  if (!n) throw std::invalid_argument(std::string(what) + ": a row without a numeric " + key);
  return *n;
}

// `key` returns an optional, and quotes where it is empty are skipped, so a winner has the value
// asked for. The strict < keeps the earlier of equal quotes: prices 12.50, 9.75, 9.75 pick the
// second. The result is a copy, empty when no quote has the value.
template <typename Pick>
std::optional<VendorQuote> firstBy(const std::vector<VendorQuote>& quotes, Pick key) {
  const VendorQuote* best = nullptr;
  for (const VendorQuote& q : quotes) {
    if (!key(q)) continue;
    if (!best || *key(q) < *key(*best)) best = &q;
  }
  return best ? std::optional<VendorQuote>(*best) : std::nullopt;
}

}  // namespace

// Compares against partLifecycleId, so the spellings live in one place. A new enumerator must also
// be added to this list, or its id would read back as active.
PartLifecycle partLifecycleFromId(const std::optional<std::string>& id) {
  for (PartLifecycle l : {PartLifecycle::active, PartLifecycle::notForNewDesign,
                          PartLifecycle::endOfLife, PartLifecycle::obsolete})
    if (id && *id == partLifecycleId(l)) return l;
  return PartLifecycle::active;
}

std::string partLifecycleId(PartLifecycle lifecycle) {
  switch (lifecycle) {
    case PartLifecycle::active: return "active";
    case PartLifecycle::notForNewDesign: return "not_for_new_design";
    case PartLifecycle::endOfLife: return "end_of_life";
    case PartLifecycle::obsolete: return "obsolete";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new one is not handled.
  return "active";
}

std::string partLifecycleLabel(PartLifecycle lifecycle) {
  switch (lifecycle) {
    case PartLifecycle::active: return "Active";
    case PartLifecycle::notForNewDesign: return "Not for new design";
    case PartLifecycle::endOfLife: return "End of life announced";
    case PartLifecycle::obsolete: return "Obsolete";
  }
  return "Active";
}

// Counts elapsed 24-hour spans, not calendar dates. Integer division drops the remainder: 9 days
// 23 hours gives 9, 3 days 5 hours back gives -3, and less than a day either way gives 0.
std::int64_t wholeDaysBetween(const base::DateTime& from, const base::DateTime& to) {
  return (to.microsecondsSinceEpoch() - from.microsecondsSinceEpoch()) / kMicrosPerDay;
}

VendorQuote VendorQuote::fromMap(const base::Json& row) {
  VendorQuote q;
  // A null supplier, or one that is not an object, leaves the name empty and the quote is still
  // kept.
  if (const auto supplier = optional<base::Json>(row, "supplier"); supplier && supplier->is_object())
    q.supplierName = optional<std::string>(*supplier, "supplier_name");
  q.unitPrice = optional<double>(row, "unit_price");
  q.priceBreakQty = optional<double>(row, "price_break_qty").value_or(1);
  q.leadTimeDays = optional<std::int64_t>(row, "lead_time_days");
  q.quotedAt = dateOf(row, "price_quoted_at");
  // Selected with the quote; only their types are held to.
  optional<std::int64_t>(row, "supplier_id");
  optional<std::string>(row, "supplier_part_number");
  optional<bool>(row, "preferred");
  optional<bool>(row, "is_obsolete_at_vendor");
  return q;
}

bool VendorQuote::isStale() const {
  // The cut to whole days means a quote turns stale at 366 full days; at 365 days 23 hours the
  // count is still 365. A date in the future counts negative and is not stale.
  return !quotedAt || wholeDaysBetween(*quotedAt, base::DateTime::now()) > 365;
}

PartSourcing PartSourcing::fromMap(const base::Json& row) {
  const auto id = optional<std::int64_t>(row, "id");
  if (!id) throw std::invalid_argument("PartSourcing: a part row without an integer id");
  PartSourcing p;
  p.id = *id;
  // The id is checked first because it also makes up the name of a part without a number, such as
  // "Part 4".
  p.partNumber = optional<std::string>(row, "part_number").value_or("Part " + std::to_string(*id));
  p.lifecycle = partLifecycleFromId(optional<std::string>(row, "lifecycle_status"));
  p.description = optional<std::string>(row, "description");
  p.standardCost = optional<double>(row, "standard_cost");
  // Only a missing or null standard_cost falls back to cost; a standard cost of 0 is kept.
  if (!p.standardCost) p.standardCost = optional<double>(row, "cost");
  p.lastPurchaseCost = optional<double>(row, "last_purchase_cost");
  p.onHand = optional<double>(row, "quantity");
  // Missing or null means no quotes, which lets the same reader take rows selected without the
  // supplier columns.
  if (const auto quotes = optional<base::Json>(row, "part_suppliers")) {
    if (!quotes->is_array()) throw base::JsonTypeError("field \"part_suppliers\" is not a list");
    for (const base::Json& q : *quotes) p.quotes.push_back(VendorQuote::fromMap(q));
  }
  p.lastTimeBuyDate = dateOf(row, "last_time_buy_date");
  p.lifecycleSource = optional<std::string>(row, "lifecycle_source");
  optional<std::string>(row, "end_of_life_date");
  optional<std::int64_t>(row, "replacement_part_id");
  return p;
}

PartSourcing PartSourcing::fromCatalogRow(const PartsRow& row) {
  PartSourcing p;
  p.id = row.id();
  std::string number = row.partNumber().value_or("");
  // Trims blanks at both ends: "  VLV-2 " has its first other character at 2 and its last at 6, so
  // 5 characters are kept. A number of blanks only becomes empty and falls back to the id below.
  const auto first = number.find_first_not_of(" \t\r\n");
  number = first == std::string::npos
               ? std::string()
               : number.substr(first, number.find_last_not_of(" \t\r\n") - first + 1);
  p.partNumber = number.empty() ? "Part " + std::to_string(p.id) : number;
  p.description = row.description();
  p.standardCost = row.cost();
  p.lastPurchaseCost = row.lastPurchaseCost();
  p.onHand = row.quantity();
  return p;
}

std::optional<VendorQuote> PartSourcing::bestQuote() const {
  return firstBy(quotes, [](const VendorQuote& q) { return q.unitPrice; });
}

std::optional<VendorQuote> PartSourcing::fastestQuote() const {
  return firstBy(quotes, [](const VendorQuote& q) { return q.leadTimeDays; });
}

std::optional<double> PartSourcing::effectivePrice() const {
  // A quote from bestQuote has a price, since firstBy skips unpriced ones. Age and price break
  // play no part in the choice, so an old 9.75 for 100 pieces goes before a recent 12.50.
  if (const auto best = bestQuote()) return best->unitPrice;
  if (lastPurchaseCost) return lastPurchaseCost;
  return standardCost;
}

std::optional<std::int64_t> PartSourcing::daysToLastBuy() const {
  if (!lastTimeBuyDate) return std::nullopt;
  return wholeDaysBetween(base::DateTime::now(), *lastTimeBuyDate);
}

ObsolescenceExposure ObsolescenceExposure::fromMap(const base::Json& row) {
  ObsolescenceExposure e;
  e.partId = requiredCut(row, "part_id", "ObsolescenceExposure");
  e.partNumber = optional<std::string>(row, "part_number").value_or("");
  e.description = optional<std::string>(row, "description");
  e.lifecycle = partLifecycleFromId(optional<std::string>(row, "lifecycle_status"));
  // The counts default to 0, while daysToLastBuy and replacementPartId below stay empty, so that
  // an unknown value is not mistaken for 0 days or part 0.
  e.assembliesUsedIn = cutNumber(row, "assemblies_used_in").value_or(0);
  e.productsAffected = cutNumber(row, "top_level_used_in").value_or(0);
  e.lastTimeBuyDate = dateOf(row, "last_time_buy_date");
  e.endOfLifeDate = dateOf(row, "end_of_life_date");
  e.daysToLastBuy = cutNumber(row, "days_to_last_buy");
  e.onHand = optional<double>(row, "on_hand");
  e.replacementPartId = cutNumber(row, "replacement_part_id");
  return e;
}

WhereUsedNode WhereUsedNode::fromMap(const base::Json& row) {
  WhereUsedNode n;
  n.bomId = requiredCut(row, "bom_id", "WhereUsedNode");
  n.bomName = optional<std::string>(row, "bom_name").value_or("");
  n.depth = cutNumber(row, "depth").value_or(1);
  n.isTop = optional<bool>(row, "is_top").value_or(false);
  n.revision = optional<std::string>(row, "revision");
  n.qtyPer = optional<double>(row, "qty_per");
  optional<std::string>(row, "assembly_number");
  return n;
}

}  // namespace app
