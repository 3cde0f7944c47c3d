/*
 * Creates sales orders, launches the build of an order line, records shipments and adds up each
 * order's margin. The work is a chain of separate backend requests, so their order matters: a row
 * is written before the rows that need its id, and an order's status follows from its lines as
 * last stored. Where two callers can meet on one line, the backend decides, through a conditional
 * update for builds and an added quantity for shipments. Creating and shipping end by refreshing
 * the stock allocations from the open orders.
 */
#include "app/services/sales_orders/sales_order_service.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <map>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/inventory/inventory_allocation_service.h"
#include "app/services/inventory/inventory_service.h"
#include "app/services/shop_floor/shop_floor_service.h"
#include "app/utils/unicode_text.h"
#include "base/async.h"
#include "base/clock.h"
#include "base/debug_log.h"
#include "platform/supabase/errors.h"

namespace app {
namespace {

using base::Json;

// The fifth refusal in a row is passed on to the caller.
constexpr int kNumberAttempts = 5;
// An open quantity up to this size counts as shipped, so fractions that do not add up exactly
// cannot hold an order open: 1 ordered and 0.99995 shipped leaves 0.00005.
constexpr double kShippedTolerance = 0.0001;
// Ids per request of the "in" reads.
constexpr std::size_t kIdsPerRequest = 200;

std::string nowUtcText() { return base::DateTime::nowUtc().toIso8601String(); }

template <typename T>
Json orNull(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

// Called first by the methods that write numbered rows, so that a missing organization throws
// before any request is sent.
std::string requireOrganization() {
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) throw SalesOrderStateError(SalesOrderService::kOrganizationRequired);
  return *organizationId;
}

// The rows whose column is among the values, read in slices at the same time so a long list
// cannot outgrow the request line; each slice in pages ordered by id.
base::Future<std::vector<Json>> rowsWhereIn(std::string table, std::string columns,
                                            std::string column, std::vector<Json> values) {
  // The parameters are taken by value because a coroutine does not extend the life of what a
  // reference points to: marginReport starts several of these reads and awaits them later, when
  // the strings built for the call are gone.
  std::vector<base::Future<supabase::Rows>> reads;
  // 450 values make slices of 200, 200 and 50. An empty list sends no request and gives no rows.
  for (std::size_t i = 0; i < values.size(); i += kIdsPerRequest) {
    std::vector<Json> slice(values.begin() + i,
                            values.begin() + std::min(values.size(), i + kIdsPerRequest));
    auto query = SupaLoom::client()->from(table);
    query.select(columns).in(column, slice).order("id", /*ascending=*/true);
    reads.push_back(query.listAll());
  }
  std::vector<Json> out;
  for (const supabase::Rows& rows : co_await base::whenAll(std::move(reads)))
    for (Json& row : rows.toJson()) out.push_back(std::move(row));
  co_return out;
}

// Has to run after the lines, shipped quantities and status are written, since the sync works from
// the stored orders.
base::Future<void> refreshAllocations() {
  co_await InventoryAllocationService::instance().syncFromOpenSalesOrders();
}

}  // namespace

// Created on first use and never deleted, so the service stays usable while other statics are
// destroyed at exit.
SalesOrderService& SalesOrderService::instance() {
  static SalesOrderService* service = new SalesOrderService();
  return *service;
}

// The clock is asked on every call, not once here, and its microseconds are cut to milliseconds.
SalesOrderService::SalesOrderService()
    : nowMillis([] { return base::Clock::current().utcMicros() / 1000; }) {}

// Inserts the row under a number made from the clock and returns it as stored, with the id the
// backend gave it. A number already taken is answered by a later one; other errors go straight to
// the caller.
base::Future<Json> SalesOrderService::insertNumbered(std::string table, std::string column,
                                                     std::string prefix, Json row) {
  // Numbers are unique per organization; two drawn in the same millisecond draw again.
  std::int64_t millis = nowMillis();
  // No end condition is needed: each round returns, throws or moves on to the next number.
  for (int attempt = 1;; ++attempt) {
    row[column] = documentNumber(prefix, millis);
    try {
      co_return co_await SupaLoom::client()->from(table).insert(row).select("*").single();
    } catch (...) {
      // Only a clash on a unique column is worth another try. The handler just falls through to do
      // so, as a coroutine may not await inside a catch block.
      if (attempt == kNumberAttempts || !supabase::isUniqueViolation(std::current_exception()))
        throw;
    }
    // Always moves on by at least one, even if the clock still shows the same millisecond or has
    // gone back: after 1766203200123 the next try uses 1766203200124 or later.
    millis = std::max(millis + 1, nowMillis());
  }
}

// Newest order first. Without an organization the list is empty and nothing is thrown, unlike in
// createOrder. The id as second key fixes the order of rows created at the same moment, so that
// pages neither repeat nor skip one.
base::Future<std::vector<SalesOrder>> SalesOrderService::listOrders() {
  std::vector<SalesOrder> out;
  const auto organizationId = AuthService::instance().currentOrganizationId();
  if (!organizationId) co_return out;
  const Json rows = co_await SupaLoom::client()
                        ->from("sales_orders")
                        .select("*")
                        .eq("organization_id", *organizationId)
                        .order("created_at")
                        .order("id")
                        .listAll();
  for (const Json& row : rows) out.push_back(SalesOrder::fromMap(row));
  co_return out;
}

// None covers both an order that does not exist and one the backend does not show to this user.
base::Future<std::optional<SalesOrder>> SalesOrderService::getOrder(std::int64_t orderId) {
  const auto row =
      co_await SupaLoom::client()->from("sales_orders").select("*").eq("id", orderId).maybeSingle();
  if (!row) co_return std::nullopt;
  co_return SalesOrder::fromMap(*row);
}

// Reads past the server's row cap by paging on the id. createShipment depends on the list being
// complete: an open line left out could mark the order as shipped too early.
base::Future<std::vector<SalesOrderItem>> SalesOrderService::getItems(std::int64_t orderId) {
  std::vector<SalesOrderItem> out;
  const Json rows = co_await SupaLoom::client()
                        ->from("sales_order_items")
                        .select("*")
                        .eq("sales_order_id", orderId)
                        .listByKeys({"id"});
  // Newest line first.
  for (auto row = rows.rbegin(); row != rows.rend(); ++row)
    out.push_back(SalesOrderItem::fromMap(*row));
  co_return out;
}

base::Future<SalesOrder> SalesOrderService::createOrder(std::vector<NewSalesOrderLine> lines) {
  const std::string org = requireOrganization();
  const Json row = co_await insertNumbered("sales_orders", "order_number", "SO-",
                                           {{"organization_id", org},
                                            {"client_id", nullptr},
                                            {"required_date", nullptr},
                                            {"notes", nullptr},
                                            {"status", "open"}});
  const SalesOrder order = SalesOrder::fromMap(row);
  // Inserted one after another so that the ids rise in the order the lines were given, which is
  // what getItems sorts by. The organization is not sent; the backend takes it from the order.
  for (const NewSalesOrderLine& line : lines) {
    co_await SupaLoom::client()
        ->from("sales_order_items")
        .insert({{"sales_order_id", order.id},
                 {"description", line.description},
                 {"quantity", line.qty},
                 {"unit_price", line.unitPrice},
                 {"part_id", orNull(line.partId)},
                 {"bom_id", orNull(line.bomId)}})
        .execute();
  }
  co_await refreshAllocations();
  co_return order;
}

// Releases a build for the line's BOM, links the two and moves the order into production. Returns
// none on success and a text for a refusal the user can act on; backend errors are thrown. The
// link comes before everything that marks the launch as done, so a launch that loses the race
// leaves the order and its status alone.
base::Future<std::optional<std::string>> SalesOrderService::launchBuildForLine(
    std::int64_t lineId) {
  const auto row = co_await SupaLoom::client()
                       ->from("sales_order_items")
                       .select("*")
                       .eq("id", lineId)
                       .maybeSingle();
  if (!row) co_return kLineNotFound;
  const SalesOrderItem line = SalesOrderItem::fromMap(*row);
  // This spares the common repeat a needless build, but it is not the guard against a race: the
  // line can be linked by someone else right after this read.
  if (line.buildOrderId) co_return kBuildAlreadyLinked;
  if (!line.bomId) co_return kNoBom;

  const auto order = co_await getOrder(line.salesOrderId);
  // The order's own date wins; without one, or if the order cannot be read, the build is due 14
  // days from now.
  const base::DateTime required =
      order && order->requiredDate
          ? *order->requiredDate
          : base::DateTime::now().add(std::chrono::seconds(14 * 24 * 3600));
  auto& builds = BuildOrderService::instance();
  // The build must exist before it can be linked, as the link needs its id. That is why a losing
  // launch has a build to cancel.
  const BuildOrder build = co_await builds.releaseBuildOrder(
      *line.bomId, line.quantity, required, "MTO from " + (order ? order->orderNumber : "SO"));

  // Linked only while the line has no build, so a second launch racing this one cannot leave
  // two builds on one line.
  const Json linked = co_await SupaLoom::client()
                          ->from("sales_order_items")
                          .update({{"build_order_id", build.id}, {"updated_at", nowUtcText()}})
                          .eq("id", lineId)
                          .is("build_order_id", nullptr)
                          .select("id")
                          .execute();
  // The update returns the rows it changed. None means that the line got another build in the
  // meantime, so this one is cancelled and the caller gets the same answer as from the check
  // above.
  if (!linked.is_array() || linked.empty()) {
    co_await builds.updateBuildOrderStatus(build.id, "cancelled");
    co_return kBuildAlreadyLinked;
  }
  // Lets marginReport find the build by its order in the first read.
  co_await SupaLoom::client()
      ->from("build_orders")
      .update({{"sales_order_id", line.salesOrderId}, {"updated_at", nowUtcText()}})
      .eq("id", build.id)
      .execute();
  // The estimates are a convenience; the launch is done, and the order must still move on.
  try {
    co_await ShopFloorService::instance().snapshotEstimates(build.id);
  } catch (const std::exception& e) {
    base::debugConsole(std::string("SalesOrderService.launchBuildForLine estimates: ") + e.what());
  }
  co_await SupaLoom::client()
      ->from("sales_orders")
      .update({{"status", "in_production"}, {"updated_at", nowUtcText()}})
      .eq("id", line.salesOrderId)
      .execute();
  co_return std::nullopt;
}

// Stores the shipment first, because its lines need its id and the stock issues name its number.
// Each line is then recorded, taken from stock and added to the shipped quantity, in turn. A stock
// issue that reports an error does not stop the shipment; it ends up in the notes.
base::Future<Shipment> SalesOrderService::createShipment(
    std::int64_t orderId, std::vector<ShipmentLine> lines,
    std::optional<std::string> trackingNumber) {
  const std::string org = requireOrganization();
  // The first ten characters of the ISO text are the date, such as "2026-06-30", here the day in
  // UTC.
  const std::string shipDate = nowUtcText().substr(0, 10);
  Shipment shipment = Shipment::fromMap(co_await insertNumbered(
      "shipments", "shipment_number", "SH-",
      {{"organization_id", org},
       {"sales_order_id", orderId},
       {"status", "shipped"},
       {"ship_date", shipDate},
       {"tracking_number", orNull(trackingNumber)},
       {"freight_amount", 0.0}}));

  auto& inventory = InventoryService::instance();
  std::string notes = shipment.notes.value_or("");
  for (const ShipmentLine& l : lines) {
    const auto row = co_await SupaLoom::client()
                         ->from("sales_order_items")
                         .select("*")
                         .eq("id", l.salesOrderItemId)
                         .maybeSingle();
    // An id without a row is passed over: no shipment line, no stock issue and no shipped
    // quantity.
    if (!row) continue;
    const SalesOrderItem item = SalesOrderItem::fromMap(*row);
    co_await SupaLoom::client()
        ->from("shipment_items")
        .insert({{"shipment_id", shipment.id},
                 {"sales_order_item_id", item.id},
                 {"part_id", orNull(item.partId)},
                 {"description", item.description},
                 {"quantity", l.qty},
                 {"serial_number", orNull(l.serial)},
                 {"lot_number", orNull(l.lot)}})
        .execute();
    // Lines without a part, such as a delivery charge, have no stock to take. Their shipped
    // quantity is still counted below.
    if (item.partId && l.qty > 0) {
      co_await inventory.ensureDefaultLocations();
      const auto locations = co_await inventory.listLocations();
      if (!locations.empty()) {
        // Takes the first warehouse, or the first location of whatever type if there is none. With
        // no location at all, no issue is tried and no note is written.
        const auto warehouse = std::find_if(locations.begin(), locations.end(), [](const auto& x) {
          return x.locationType() == "warehouse";
        });
        const auto& location = warehouse != locations.end() ? *warehouse : locations.front();
        const InventoryIssueResult issued =
            co_await inventory.issueInventory(location.id(), "Ship " + shipment.shipmentNumber,
                                              *item.partId, l.serial, l.qty, std::nullopt, l.lot);
        if (issued.error) notes += "\nStock issue: " + *issued.error;
      }
    }
    // Added in the backend, so two shipments of one line both count.
    co_await SupaLoom::client()->rpc("add_sales_order_item_shipped_qty",
                                     {{"p_item_id", item.id}, {"p_qty", l.qty}});
  }
  // Each message starts with a line break, so the first one leaves a break at the front that is
  // trimmed away here. The row is written again only if that leaves something new.
  const std::string trimmed = trimText(notes);
  if (trimmed != shipment.notes.value_or("")) {
    co_await SupaLoom::client()
        ->from("shipments")
        .update({{"notes", trimmed}, {"updated_at", nowUtcText()}})
        .eq("id", shipment.id)
        .execute();
    shipment.notes = trimmed;
  }

  // The lines are read again after all quantities were added, so earlier shipments count too. 5
  // ordered and 2 shipped leaves 3 open and the order in production. An order without lines has
  // nothing open and becomes shipped.
  bool allShipped = true;
  for (const SalesOrderItem& item : co_await getItems(orderId))
    if (item.openQty() > kShippedTolerance) allShipped = false;
  co_await SupaLoom::client()
      ->from("sales_orders")
      .update({{"status", allShipped ? "shipped" : "in_production"}, {"updated_at", nowUtcText()}})
      .eq("id", orderId)
      .execute();
  co_await refreshAllocations();
  co_return shipment;
}

// Gives one line per order that is not cancelled, in the order of listOrders. Revenue comes from
// the order lines, freight from the shipments, and material and labor from the builds linked to
// the lines.
base::Future<std::vector<SoMarginLine>> SalesOrderService::marginReport() {
  std::vector<SalesOrder> orders;
  for (SalesOrder& order : co_await listOrders())
    if (order.status != "cancelled") orders.push_back(std::move(order));
  std::vector<Json> orderIds;
  for (const SalesOrder& order : orders) orderIds.push_back(order.id);

  // Lines, shipments and the builds the orders launched, of every order at once; a line's build
  // that names another order is read after.
  auto lineReads = rowsWhereIn("sales_order_items", "id, sales_order_id, quantity, unit_price, "
                               "build_order_id", "sales_order_id", orderIds);
  auto shipmentReads =
      rowsWhereIn("shipments", "id, sales_order_id, freight_amount", "sales_order_id", orderIds);
  auto buildReads =
      rowsWhereIn("build_orders", "id, material_cost, labor_cost", "sales_order_id", orderIds);
  std::map<std::int64_t, SoMarginLine> byOrder;
  std::vector<std::pair<std::int64_t, std::int64_t>> linked;  // order, build
  // The query asks for few columns, so the others take their defaults; id and sales_order_id must
  // stay in it, because the reader raises without them.
  for (const Json& row : co_await std::move(lineReads)) {
    const SalesOrderItem item = SalesOrderItem::fromMap(row);
    // The first access to an order creates its entry with all amounts at 0, so sums can be added
    // in whatever sequence the rows arrive.
    byOrder[item.salesOrderId].revenue += item.quantity * item.unitPrice;
    if (item.buildOrderId) linked.emplace_back(item.salesOrderId, *item.buildOrderId);
  }
  for (const Json& row : co_await std::move(shipmentReads)) {
    const auto order = base::json::optional<std::int64_t>(row, "sales_order_id");
    if (order)
      byOrder[*order].freight += base::json::optional<double>(row, "freight_amount").value_or(0);
  }
  // Keyed by build id and assigned, not added, so a build that turns up in both reads is held
  // once.
  std::map<std::int64_t, std::pair<double, double>> costs;
  const auto keepCosts = [&costs](const std::vector<Json>& rows) {
    for (const Json& row : rows)
      if (const auto id = base::json::optional<std::int64_t>(row, "id"))
        costs[*id] = {base::json::optional<double>(row, "material_cost").value_or(0),
                      base::json::optional<double>(row, "labor_cost").value_or(0)};
  };
  keepCosts(co_await std::move(buildReads));
  std::vector<Json> elsewhere;
  // Collects the linked builds that the read by order did not bring, for instance one whose
  // sales_order_id is empty.
  for (const auto& [order, build] : linked)
    if (!costs.contains(build)) elsewhere.push_back(build);
  if (!elsewhere.empty())
    keepCosts(co_await rowsWhereIn("build_orders", "id, material_cost, labor_cost", "id", elsewhere));
  // Only builds linked from a line are charged. A build that merely names the order adds nothing.
  for (const auto& [order, build] : linked) {
    const auto cost = costs.find(build);
    // A linked build that cannot be read fails the report rather than counting nothing.
    if (cost == costs.end())
      throw SalesOrderStateError("Build order " + std::to_string(build) + " not found");
    byOrder[order].materialCost += cost->second.first;
    byOrder[order].laborCost += cost->second.second;
  }

  std::vector<SoMarginLine> out;
  // Walks the list and not the map, which is sorted by id. This keeps the newest order first and
  // gives an order without lines or shipments a row of zeros.
  for (const SalesOrder& order : orders) {
    SoMarginLine line = byOrder[order.id];
    line.orderNumber = order.orderNumber;
    out.push_back(std::move(line));
  }
  co_return out;
}

}  // namespace app
