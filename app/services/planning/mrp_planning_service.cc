/*
 * Nets the demand for parts against stock and open purchase orders, and turns shortages into
 * sorted lists or a purchase request. Both requirement calculations gather demand per part in a
 * Demand accumulator, look up on-hand and on-order quantities for the collected parts, and put the
 * largest shortages first. regenerateMrp() syncs the allocations before reading them, while
 * whatIfBuild() takes them as they stand. The purchase request combines the shortage aging report
 * with a fresh regenerateMrp() run, which also supplies its descriptions.
 */
#include "app/services/planning/mrp_planning_service.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <unordered_map>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/inventory/inventory_allocation_service.h"
#include "app/services/inventory/inventory_availability_service.h"
#include "app/services/purchasing/purchase_request_service.h"
#include "app/services/reports/manufacturing_report_service.h"
#include "app/services/reports/report_rows.h"
#include "platform/supabase/supabase_client.h"

namespace app {

namespace {

using namespace report_rows;
namespace rows = report_rows;



// Running totals for one part. needBy holds the earliest date seen and stays empty while no dated
// demand has been added.
struct DemandAgg {
  std::string partNumber;
  std::string description;
  double gross = 0;
  std::optional<base::DateTime> needBy;
};

// Accumulators in the order first met, so equal lines keep a stable order.
class Demand {
 public:
  // Returns the part's entry, creating it on first sight. Number and description are taken from
  // that first call only; later calls cannot change them, and a part met without a number is shown
  // as "#42". The reference points into a vector, so it must not be kept across another find(),
  // which may reallocate.
  DemandAgg& find(std::int64_t part, const std::optional<std::string>& number,
                  const std::optional<std::string>& description) {
    // parts_.size() is the index the new entry is about to get. It stays right only because parts_
    // and aggs_ always grow together.
    const auto [it, fresh] = at_.try_emplace(part, parts_.size());
    if (fresh) {
      parts_.push_back(part);
      aggs_.push_back({number.value_or("#" + std::to_string(part)), description.value_or(""), 0, {}});
    }
    return aggs_[it->second];
  }
  // Looks without inserting, which find() cannot do.
  bool has(std::int64_t part) const { return at_.contains(part); }
  const std::vector<std::int64_t>& parts() const { return parts_; }
  // Takes the position in parts(), not a part id.
  const DemandAgg& of(std::size_t i) const { return aggs_[i]; }

 private:
  std::unordered_map<std::int64_t, std::size_t> at_;
  std::vector<std::int64_t> parts_;
  std::vector<DemandAgg> aggs_;
};

// Treats a part missing from the map as zero, without the insertion that operator[] would make.
double valueOr0(const std::map<std::int64_t, double>& map, std::int64_t key) {
  const auto it = map.find(key);
  return it == map.end() ? 0 : it->second;
}

std::vector<base::Json> idList(const auto& ids) {
  return std::vector<base::Json>(ids.begin(), ids.end());
}

std::string planDateText(const base::DateTime& when) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", when.year(), when.month(), when.day());
  return text;
}

// The on-hand quantity of each part: the availability report's, and, for parts it does not
// cover (it stops at 500), the part's own quantity, read in one go.
base::Future<std::map<std::int64_t, double>> onHandOf(
    const std::vector<InventoryAvailabilityLine>& availability,
    const std::vector<std::int64_t>& needed) {
  std::map<std::int64_t, double> onHand;
  for (const auto& line : availability) onHand[line.partId] = line.onHand;
  std::vector<base::Json> missing;
  for (const auto part : needed)
    if (!onHand.contains(part)) missing.push_back(part);
  // When the report covers all needed parts, the second query is saved. A part found in neither
  // place stays out of the map and is later read as 0.
  if (missing.empty()) co_return onHand;
  auto query = SupaLoom::client()->from("parts");
  query.select("id,quantity").in("id", missing);
  for (const auto& row : co_await query.list())
    if (const auto id = rows::integer(row, "id"))
      onHand[*id] = rows::number(row, "quantity").value_or(0);
  co_return onHand;
}

}  // namespace

bool PartsOnOrderLine::overdueOn(const base::DateTime& today) const {
  // A line without a delivery date, or with nothing left to receive, is never overdue.
  if (!expectedDelivery || !(remaining() > 0)) return false;
  const base::DateTime local = today.toLocal();
  const base::DateTime due = expectedDelivery->toLocal();
  // Packs the local calendar day into one number, 2024-03-11 becoming 20240311, so the time of day
  // plays no part. A delivery expected today is not overdue until tomorrow.
  const auto day = [](const base::DateTime& d) { return d.year() * 10000 + d.month() * 100 + d.day(); };
  return day(local) > day(due);
}

MrpPlanningService& MrpPlanningService::instance() {
  static MrpPlanningService service;
  return service;
}

// Sums what is still to be received per part over all open purchase orders of the organization.
// Parts with nothing open are absent from the map.
base::Future<std::map<std::int64_t, double>> MrpPlanningService::_qtyOnOrderByPart() {
  std::map<std::int64_t, double> out;
  const auto org = organization();
  if (!org) co_return out;
  auto orders = SupaLoom::client()->from("purchase_orders");
  orders.select("id").eq("organization_id", *org).in("status", kOpenOrderStatuses);
  std::vector<base::Json> ids;
  for (const auto& row : co_await orders.listByKeyRanges("id"))
    if (const auto id = rows::integer(row, "id")) ids.push_back(*id);
  if (ids.empty()) co_return out;
  auto items = SupaLoom::client()->from("purchase_order_items");
  items.select("id,part_id,quantity,qty_received,uom_factor").in("purchase_order_id", ids);
  for (const auto& row : co_await items.listByKeyRanges("id")) {
    const auto part = rows::integer(row, "part_id");
    if (!part) continue;
    // The open quantity is scaled by uom_factor, with 1 when it is missing: 10 ordered, 4 received
    // and a factor of 12 count as 72.
    double open = (rows::number(row, "quantity").value_or(0) -
                   rows::number(row, "qty_received").value_or(0)) *
                  rows::number(row, "uom_factor").value_or(1);
    // Skipping over-received lines keeps a negative remainder from reducing what other orders
    // still bring in for the same part.
    if (!(open > 0)) continue;
    out[*part] += open;
  }
  co_return out;
}

// Demand is collected in three steps: materials of open builds, then open allocations, then parts
// the availability report shows below zero. Only after that are stock and orders netted off, one
// line per part.
base::Future<std::vector<MrpRequirementLine>> MrpPlanningService::regenerateMrp() {
  std::vector<MrpRequirementLine> out;
  const auto org = organization();
  if (!org) co_return out;

  auto orders = SupaLoom::client()->from("build_orders");
  orders.select("id,required_date,status").eq("organization_id", *org).in("status", kOpenBuildStatuses);
  std::unordered_map<std::int64_t, std::optional<base::DateTime>> required;
  std::vector<base::Json> ids;
  for (const auto& row : co_await orders.listByKeyRanges("id")) {
    const auto id = rows::integer(row, "id");
    if (!id) continue;
    // Undated builds are stored too, with an empty date, so their materials still count as demand
    // but have no need-by date from the build.
    required[*id] = rows::date(row, "required_date");
    ids.push_back(*id);
  }

  Demand demand;
  if (!ids.empty()) {
    auto materials = SupaLoom::client()->from("build_order_materials");
    materials
        .select("id,part_id,part_number,description,required_qty,picked_qty,order_by_date,"
                "build_order_id,status")
        .in("build_order_id", ids);
    for (const auto& row : co_await materials.listByKeyRanges("id")) {
      if (rows::text(row, "status") == "picked") continue;
      const auto part = rows::integer(row, "part_id");
      if (!part) continue;
      double remaining =
          rows::number(row, "required_qty").value_or(0) - rows::number(row, "picked_qty").value_or(0);
      if (remaining < 0) remaining = 0;
      if (remaining == 0) continue;
      std::optional<base::DateTime> date;
      // The material's own order-by date takes precedence; the build's required date is used only
      // when that column is absent or null.
      if (row.find("order_by_date") && !row.find("order_by_date")->isNull())
        date = rows::date(row, "order_by_date");
      else if (const auto order = rows::integer(row, "build_order_id"))
        date = required[*order];
      DemandAgg& agg =
          demand.find(*part, rows::text(row, "part_number"), rows::text(row, "description"));
      agg.gross += remaining;
      // Keeps the earliest date over all materials of the part; undated ones leave it as it is.
      if (date && (!agg.needBy || *date < *agg.needBy)) agg.needBy = date;
    }
  }

  auto& allocations = InventoryAllocationService::instance();
  // The syncs must run before openQtyByPart() so that the quantities read there reflect the open
  // orders and jobs. An error in this one ends the whole calculation, unlike the job sync below.
  co_await allocations.syncFromOpenSalesOrders();
  try {
    co_await allocations.syncFromOpenJobs();
  } catch (...) {
    // Job allocations are a best effort; the sales-order ones already stand.
  }
  const auto allocated = co_await allocations.openQtyByPart();
  for (const auto& [part, quantity] : allocated) {
    if (!(quantity > 0)) continue;
    DemandAgg& agg = demand.find(part, std::nullopt, std::nullopt);
    // Takes the larger figure instead of the sum: material demand of 10 with 6 allocated stays 10,
    // while 4 with 6 allocated becomes 6.
    agg.gross = std::max(agg.gross, quantity);
  }

  const auto onOrder = co_await _qtyOnOrderByPart();
  const auto availability = co_await InventoryAvailabilityService::instance().computeAvailability();
  // These parts enter with a gross of 0, so they are listed but come out short only if stock and
  // orders together are negative. The has() test leaves parts that already have demand untouched.
  for (const auto& line : availability)
    if (line.available() < 0 && !demand.has(line.partId))
      demand.find(line.partId, line.partNumber, line.description);
  // Has to follow the last demand.find(), because stock is looked up for just the parts collected
  // by then.
  const auto onHand = co_await onHandOf(availability, demand.parts());

  for (std::size_t i = 0; i < demand.parts().size(); ++i) {
    const std::int64_t part = demand.parts()[i];
    const DemandAgg& agg = demand.of(i);
    MrpRequirementLine line{.partId = part,
                            .partNumber = agg.partNumber,
                            .description = agg.description,
                            .gross = agg.gross,
                            .onHand = valueOr0(onHand, part),
                            .onOrder = valueOr0(onOrder, part),
                            .needBy = agg.needBy};
    // A gross of 10 with 4 on hand and 3 on order is short by 3. Surplus is cut off at 0 and never
    // shown as a negative shortage.
    line.netShort = std::max(0.0, line.gross - line.onHand - line.onOrder);
    line.allocated = std::max(line.gross, allocated.contains(part) ? allocated.at(part) : line.gross);
    out.push_back(std::move(line));
  }
  // Short lines first, then by falling shortage. The stable sort leaves ties in the order the
  // parts were first met.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    if (a.isShort() != b.isShort()) return a.isShort();
    return a.netShort > b.netShort;
  });
  co_return out;
}

// Works out what building this quantity of the BOM would leave short, on top of what is already
// allocated. It starts no allocation sync, so it relies on the allocations already recorded.
base::Future<std::vector<MrpRequirementLine>> MrpPlanningService::whatIfBuild(std::int64_t bomId,
                                                                              double quantity) {
  std::vector<MrpRequirementLine> out;
  // Written as a negation so that NaN is turned away along with zero and negative quantities.
  if (!(quantity > 0)) co_return out;
  const auto exploded = co_await BuildOrderService::instance().explodeBom(bomId, quantity);
  const auto onOrder = co_await _qtyOnOrderByPart();
  const auto availability = co_await InventoryAvailabilityService::instance().computeAvailability();
  const auto allocated = co_await InventoryAllocationService::instance().openQtyByPart();

  Demand demand;
  for (const auto& requirement : exploded) {
    // Requirements without a part id have no stock or orders to net against, so they are left out.
    if (!requirement.partId) continue;
    // A part that occurs several times in the exploded BOM is summed into one line.
    demand.find(*requirement.partId, requirement.partNumber, requirement.description).gross +=
        requirement.quantity;
  }
  // Without an organization no stock is looked up, and each part counts as having 0 on hand.
  const auto onHand = organization() ? co_await onHandOf(availability, demand.parts())
                                     : std::map<std::int64_t, double>{};
  for (std::size_t i = 0; i < demand.parts().size(); ++i) {
    const std::int64_t part = demand.parts()[i];
    const DemandAgg& agg = demand.of(i);
    MrpRequirementLine line{.partId = part,
                            .partNumber = agg.partNumber,
                            .description = agg.description,
                            .gross = agg.gross,
                            .onHand = valueOr0(onHand, part),
                            .onOrder = valueOr0(onOrder, part),
                            .allocated = valueOr0(allocated, part)};
    // Here allocations are added to the gross, since the trial build comes on top of them: 10
    // needed plus 5 allocated, less 8 on hand and 2 on order, is short by 5.
    line.netShort = std::max(0.0, line.gross + line.allocated - line.onHand - line.onOrder);
    out.push_back(std::move(line));
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a.netShort > b.netShort; });
  co_return out;
}

// Lists the order lines with something left to receive. Orders, suppliers, items and part numbers
// are read separately and joined in memory by id.
base::Future<std::vector<PartsOnOrderLine>> MrpPlanningService::partsOnOrder() {
  std::vector<PartsOnOrderLine> out;
  const auto org = organization();
  if (!org) co_return out;
  auto orders = SupaLoom::client()->from("purchase_orders");
  orders.select("id,po_number,status,expected_delivery,supplier_id")
      .eq("organization_id", *org)
      .in("status", kOpenOrderStatuses);
  struct Order {
    std::string number;
    std::optional<base::DateTime> expected;
    std::optional<std::string> supplier;
    std::optional<std::int64_t> supplierId;
  };
  std::unordered_map<std::int64_t, Order> byId;
  // A set, so a supplier shared by several orders is asked for once.
  std::set<std::int64_t> supplierIds;
  std::vector<base::Json> ids;
  for (const auto& row : co_await orders.listByKeyRanges("id")) {
    const auto id = rows::integer(row, "id");
    if (!id) continue;
    // An order without a number is shown by its id, for example "PO-17". The supplier name is
    // filled in below, once the names have been read.
    Order order{rows::text(row, "po_number").value_or("PO-" + std::to_string(*id)),
                rows::date(row, "expected_delivery"), std::nullopt, rows::integer(row, "supplier_id")};
    if (order.supplierId) supplierIds.insert(*order.supplierId);
    byId.emplace(*id, std::move(order));
    ids.push_back(*id);
  }
  if (ids.empty()) co_return out;
  // The orders name their supplier by id only (no foreign key to embed through): one read.
  if (!supplierIds.empty()) {
    auto suppliers = SupaLoom::client()->from("supplier");
    suppliers.select("id,supplier_name").in("id", idList(supplierIds));
    std::unordered_map<std::int64_t, std::optional<std::string>> names;
    for (const auto& row : co_await suppliers.list())
      if (const auto id = rows::integer(row, "id")) names[*id] = rows::text(row, "supplier_name");
    // An order whose supplier row did not come back keeps an empty supplier name and is still
    // listed.
    for (auto& [id, order] : byId)
      if (order.supplierId && names.contains(*order.supplierId))
        order.supplier = names[*order.supplierId];
  }

  auto items = SupaLoom::client()->from("purchase_order_items");
  items
      .select("id,purchase_order_id,part_id,description,quantity,qty_received,unit_price,uom_factor")
      .in("purchase_order_id", ids);
  // Kept in a variable because the rows are walked twice: first to collect the part ids, then to
  // build the lines once the part numbers are known.
  const auto itemRows = co_await items.listByKeyRanges("id");
  std::set<std::int64_t> partIds;
  for (const auto& row : itemRows)
    if (const auto part = rows::integer(row, "part_id")) partIds.insert(*part);
  std::unordered_map<std::int64_t, std::optional<std::string>> numbers;
  if (!partIds.empty()) {
    auto parts = SupaLoom::client()->from("parts");
    parts.select("id,part_number").in("id", idList(partIds));
    for (const auto& row : co_await parts.list())
      if (const auto id = rows::integer(row, "id")) numbers[*id] = rows::text(row, "part_number");
  }
  for (const auto& row : itemRows) {
    const double ordered = rows::number(row, "quantity").value_or(0);
    const double received = rows::number(row, "qty_received").value_or(0);
    // Fully received and over-received lines are dropped. The quantities stay as the order line
    // has them; the uom_factor scaling is done only in _qtyOnOrderByPart().
    if (!(ordered - received > 0)) continue;
    const auto orderId = rows::integer(row, "purchase_order_id");
    const auto order = orderId ? byId.find(*orderId) : byId.end();
    if (order == byId.end()) continue;
    const auto part = rows::integer(row, "part_id");
    // A line without a part shows a dash; one whose part has no number, or was not found, shows
    // "#" and the part id.
    std::string label = "\u2014";
    if (part) {
      const auto number = numbers.find(*part);
      label = number != numbers.end() && number->second ? *number->second
                                                         : "#" + std::to_string(*part);
    }
    out.push_back({.poNumber = order->second.number,
                   .partId = part,
                   .partLabel = std::move(label),
                   .description = rows::text(row, "description").value_or(""),
                   .ordered = ordered,
                   .received = received,
                   .expectedDelivery = order->second.expected,
                   .supplierName = order->second.supplier});
  }
  // Read once before sorting, so that a comparison cannot change its answer if midnight passes
  // during the sort.
  const base::DateTime today = base::DateTime::now();
  std::stable_sort(out.begin(), out.end(), [&](const auto& a, const auto& b) {
    const bool ao = a.overdueOn(today), bo = b.overdueOn(today);
    if (ao != bo) return ao;
    // Order numbers compare as text, so "PO-10" comes before "PO-9".
    return a.poNumber < b.poNumber;
  });
  co_return out;
}

// Merges two views of what is short, the aging report and the net requirements, into one request
// with a single item per part. Returns nothing, and creates no request, when neither reports a
// shortage.
base::Future<std::optional<std::int64_t>> MrpPlanningService::generatePurchaseRequestFromShortages(
    std::optional<std::string> notes) {
  const auto aging = co_await ManufacturingReportService::instance().shortageAging();
  const auto requirements = co_await regenerateMrp();

  // Remembers the order in which parts are first met, which the unordered map cannot do, so the
  // request lists its items in a predictable order.
  std::vector<std::int64_t> order;
  std::unordered_map<std::int64_t, double> quantity;
  for (const auto& line : aging) {
    if (!quantity.contains(line.partId)) order.push_back(line.partId);
    // Several aging lines for one part add up: 4 and 3 make 7.
    quantity[line.partId] += line.shortQty;
  }
  std::unordered_map<std::int64_t, const MrpRequirementLine*> lineOf;
  for (const auto& line : requirements) {
    // Recorded before the shortage test, because a part found only in the aging report still needs
    // its description from here. The pointers refer into requirements, which must stay unchanged
    // until the items are built.
    lineOf[line.partId] = &line;
    if (!line.isShort()) continue;
    // This test has to come before the next line, where operator[] inserts the part and would make
    // it look already known.
    if (!quantity.contains(line.partId)) order.push_back(line.partId);
    // The two sources are not added together: 7 from aging and 5 net short give 7, and a net
    // shortage of 9 would give 9.
    quantity[line.partId] = std::max(quantity[line.partId], line.netShort);
  }
  if (order.empty()) co_return std::nullopt;

  std::vector<ShortageItem> items;
  for (const auto part : order) {
    const auto line = lineOf.find(part);
    // The fallback for a part without a requirement line. Otherwise the description is used, or
    // the part number if the description is empty.
    std::string description = "#" + std::to_string(part);
    if (line != lineOf.end())
      description = line->second->description.empty() ? line->second->partNumber
                                                       : line->second->description;
    items.push_back({.partId = part, .description = std::move(description), .quantity = quantity[part],
                     .unitPrice = Money()});
  }
  // Notes passed by the caller replace the default text completely; the local date appears only in
  // the default.
  const std::string text =
      notes ? *notes
            : "Auto-generated from MRP / build shortages \u00b7 " +
                  planDateText(base::DateTime::now().toLocal());
  co_return co_await PurchaseRequestService::instance().createFromShortageItems(std::move(items), text);
}

}  // namespace app
