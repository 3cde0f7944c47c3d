/*
 * Reads shop data for the signed-in user's organization and turns it into load per work centre,
 * cost lines per build order, serial number links and a traveler document. Database rows pass
 * through small readers that treat a missing or wrongly typed column as absent, and each caller
 * picks the default. The sums themselves are plain functions without database access; the
 * coroutines around them fetch the rows. Without an organization the organization-wide reads
 * return nothing, while recording a genealogy link throws. snapshotEstimates stores the estimates
 * that woVariance later reads beside the actual costs.
 */
#include "app/services/shop_floor/shop_floor_service.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/text_format.h"
#include "base/time.h"
#include "platform/supabase/errors.h"

namespace app {
namespace {

// A missing column, a null and a value of another type all come back empty. Text such as "12" is
// not parsed, so the caller's default applies to it.
std::optional<double> numberOf(const supabase::Row& row, std::string_view column) {
  const auto v = row.find(column);
  if (!v || !v->isNumber()) return std::nullopt;
  return v->number();
}

// Accepts a number that did not arrive as an integer and cuts off its fraction: 12.0 gives 12.
std::optional<std::int64_t> integerOf(const supabase::Row& row, std::string_view column) {
  const auto v = row.find(column);
  if (!v || !v->isNumber()) return std::nullopt;
  return v->isInteger() ? v->integer() : static_cast<std::int64_t>(v->number());
}

std::optional<std::string> textOf(const supabase::Row& row, std::string_view column) {
  const auto v = row.find(column);
  if (!v || !v->isString()) return std::nullopt;
  return std::string(v->string());
}

// Coming from a set, the list is sorted and holds no id twice.
std::vector<base::Json> idList(const std::set<std::int64_t>& ids) {
  return {ids.begin(), ids.end()};
}

// Every row whose column is one of the ids; the ids go in slices, read at the same time, so that
// no address grows past what a server takes. None without ids.
base::Future<supabase::Rows> rowsWhereIn(std::string table, std::string columns, std::string column,
                                         std::set<std::int64_t> ids) {
  // With 600 ids the slices hold 250, 250 and 100, which makes three reads.
  constexpr std::size_t kSlice = 250;
  std::vector<base::Future<supabase::Rows>> reads;
  std::vector<base::Json> slice;
  // Starts the read for the current slice without waiting for it, then empties the slice for the
  // next ids.
  auto flush = [&] {
    auto query = SupaLoom::client()->from(table);
    query.select(columns).in(column, slice).order("id", /*ascending=*/true);
    reads.push_back(query.listAll());
    slice.clear();
  };
  for (std::int64_t id : ids) {
    slice.push_back(id);
    if (slice.size() == kSlice) flush();
  }
  // Sends the last, partly filled slice. With exactly 500 ids nothing is left over, and the test
  // avoids a query for an empty list.
  if (!slice.empty()) flush();
  supabase::Rows out;
  // Waits in the order the reads were started, so the rows come slice by slice, sorted by id
  // within each slice, whichever read finishes first.
  for (std::size_t i = 0; i < reads.size(); ++i) {
    try {
      out.append(co_await std::move(reads[i]));
    } catch (...) {
      // The later reads have been started but nobody will await them now. Each gets a callback
      // that ignores its outcome, and the first error goes on to the caller.
      for (std::size_t j = i + 1; j < reads.size(); ++j) reads[j].onComplete([] {});
      throw;
    }
  }
  co_return out;
}

}  // namespace

ShopFloorService& ShopFloorService::instance() {
  static ShopFloorService service;
  return service;
}

// Adds up open hours per work centre, largest first. A build with a BOM counts the hours of each
// operation times its quantity: 5 units with 2 hours at "Weld" and 0.5 hours for an operation
// "Deburr" without a centre give Weld 10 and Deburr 2.5. A build without a BOM counts its
// unfinished phases instead, and their hours are not multiplied by the quantity.
std::vector<ShopLoadLine> ShopFloorService::sumShopLoad(
    const std::vector<ShopLoadBuild>& builds, const std::vector<ShopLoadOperation>& operations,
    const std::vector<ShopLoadPhase>& phases) {
  // The maps hold pointers into the arguments, which is enough because they do not outlive this
  // call.
  std::map<std::int64_t, std::vector<const ShopLoadOperation*>> operationsByBom;
  for (const auto& op : operations) operationsByBom[op.bomId].push_back(&op);
  std::map<std::int64_t, std::vector<const ShopLoadPhase*>> phasesByBuild;
  for (const auto& phase : phases) phasesByBuild[phase.buildOrderId].push_back(&phase);

  // Keys are compared exactly: "Weld", "weld" and "Weld " are three centres.
  std::map<std::string, ShopLoadLine> byKey;
  // A first use of a key creates its line through operator[]. count grows by one for each
  // operation or phase added, not by the number of units built.
  auto add = [&byKey](const std::string& key, double hours) {
    ShopLoadLine& line = byKey[key];
    line.workCenter = key;
    line.hours += hours;
    line.count += 1;
  };
  for (const auto& build : builds) {
    // Zero means no BOM; shopLoad stores it when the column is empty.
    if (build.bomId == 0) {
      const auto it = phasesByBuild.find(build.id);
      if (it == phasesByBuild.end()) continue;
      for (const ShopLoadPhase* phase : it->second) {
        // A phase without a status is not equal to "complete", so it counts as open.
        if (phase->status == "complete") continue;
        // A phase without an estimate adds no hours but still raises the count, so its line
        // appears in the result.
        add(phase->name.value_or("General"), phase->estimatedHours.value_or(0));
      }
      continue;
    }
    const auto it = operationsByBom.find(build.bomId);
    if (it == operationsByBom.end()) continue;
    for (const ShopLoadOperation* op : it->second) {
      // Trimming only decides whether the centre is blank. The key keeps the text as stored, and a
      // blank centre falls back to the operation's name.
      const bool hasCenter = op->workCenter && !trimmedText(*op->workCenter).empty();
      add(hasCenter ? *op->workCenter : op->name, op->estimatedHours * build.quantity);
    }
  }
  std::vector<ShopLoadLine> lines;
  lines.reserve(byKey.size());
  for (auto& [key, line] : byKey) lines.push_back(std::move(line));
  // The lines arrive in key order from the map, and the stable sort keeps that order among equal
  // hours, so the result does not depend on the order of the rows.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const ShopLoadLine& a, const ShopLoadLine& b) { return a.hours > b.hours; });
  return lines;
}

// The costing method picks one price, and if that one is missing the answer is cost, not one of
// the other prices. With "average", a standard cost of 4, no average, a last purchase of 6 and a
// cost of 5, the result is 5. A missing or unknown method uses the last purchase cost. A stored
// price of 0 counts as present and is returned.
double ShopFloorService::unitCostByMethod(const std::optional<std::string>& costingMethod,
                                          std::optional<double> standardCost,
                                          std::optional<double> averageCost,
                                          std::optional<double> lastPurchaseCost,
                                          std::optional<double> cost) {
  std::optional<double> first = lastPurchaseCost;
  if (costingMethod == "standard") first = standardCost;
  if (costingMethod == "average") first = averageCost;
  if (first) return *first;
  return cost.value_or(0);
}

// Reads the open builds first, because their ids decide which operations and phases are needed,
// then leaves the adding up to sumShopLoad.
base::Future<std::vector<ShopLoadLine>> ShopFloorService::shopLoad() {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return std::vector<ShopLoadLine>{};
  auto buildQuery = SupaLoom::client()->from("build_orders");
  buildQuery.select("id, quantity, status, bom_id")
      .eq("organization_id", *org)
      .in("status", {"planned", "in_progress", "draft"});
  // The first page and the last key at once: past the row cap the rest is read in ranges.
  const supabase::Rows buildRows = co_await buildQuery.listByKeyRanges("id");
  if (buildRows.empty()) co_return std::vector<ShopLoadLine>{};

  std::vector<ShopLoadBuild> builds;
  builds.reserve(buildRows.size());
  // Sets, so that ten builds of one BOM ask for its operations once; sumShopLoad applies them to
  // each build again. Either set may be empty, in which case rowsWhereIn sends no query for it.
  std::set<std::int64_t> bomIds, bomlessBuilds;
  for (std::size_t i = 0; i < buildRows.size(); ++i) {
    const supabase::Row& row = buildRows[i];
    // A build without a quantity counts as one unit, so that its operations still weigh in the
    // load.
    ShopLoadBuild build{.id = integerOf(row, "id").value_or(0),
                        .quantity = numberOf(row, "quantity").value_or(1),
                        .bomId = integerOf(row, "bom_id").value_or(0)};
    if (build.bomId)
      bomIds.insert(build.bomId);
    else
      bomlessBuilds.insert(build.id);
    builds.push_back(build);
  }

  // The operations of every BOM and the phases of the builds without one, read at the same time.
  base::Future<supabase::Rows> operationRows =
      rowsWhereIn("assembly_bom_operations", "id, bom_id, name, work_center, estimated_hours",
                  "bom_id", bomIds);
  base::Future<supabase::Rows> phaseRows =
      rowsWhereIn("build_order_phases", "id, build_order_id, name, estimated_hours, status",
                  "build_order_id", bomlessBuilds);
  std::vector<ShopLoadOperation> operations;
  std::vector<ShopLoadPhase> phases;
  // The phase read is already under way while the operations are awaited, so a failure here has to
  // deal with it before the error is passed on.
  try {
    const supabase::Rows ops = co_await std::move(operationRows);
    operations.reserve(ops.size());
    for (std::size_t i = 0; i < ops.size(); ++i)
      operations.push_back({.bomId = integerOf(ops[i], "bom_id").value_or(0),
                            .name = textOf(ops[i], "name").value_or(""),
                            .workCenter = textOf(ops[i], "work_center"),
                            .estimatedHours = numberOf(ops[i], "estimated_hours").value_or(0)});
  } catch (...) {
    phaseRows.onComplete([] {});  // its result is of no interest now
    throw;
  }
  const supabase::Rows rows = co_await std::move(phaseRows);
  for (std::size_t i = 0; i < rows.size(); ++i)
    phases.push_back({.buildOrderId = integerOf(rows[i], "build_order_id").value_or(0),
                      .name = textOf(rows[i], "name"),
                      .estimatedHours = numberOf(rows[i], "estimated_hours"),
                      .status = textOf(rows[i], "status")});
  co_return sumShopLoad(builds, operations, phases);
}

// Puts estimated and actual costs side by side for each build and leaves the subtraction to the
// caller. Finished builds are matched under both spellings, "complete" and "completed". A missing
// cost becomes 0, so a build without a snapshot looks the same as one estimated at nothing.
base::Future<std::vector<WoVarianceLine>> ShopFloorService::woVariance() {
  std::vector<WoVarianceLine> out;
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return out;
  auto query = SupaLoom::client()->from("build_orders");
  query
      .select(
          "id, order_number, material_cost, labor_cost, estimated_material_cost, "
          "estimated_labor_cost, status")
      .eq("organization_id", *org)
      .in("status", {"in_progress", "complete", "completed"});
  // Finished builds only accumulate: every one is read, page by page.
  const supabase::Rows rows = co_await query.listByKeyRanges("id");
  out.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const supabase::Row& row = rows[i];
    out.push_back({.id = integerOf(row, "id").value_or(0),
                   .orderNumber = textOf(row, "order_number").value_or(""),
                   .estimatedMaterialCost = numberOf(row, "estimated_material_cost").value_or(0),
                   .actualMaterialCost = numberOf(row, "material_cost").value_or(0),
                   .estimatedLaborCost = numberOf(row, "estimated_labor_cost").value_or(0),
                   .actualLaborCost = numberOf(row, "labor_cost").value_or(0)});
  }
  co_return out;
}

// Works out material and labor costs from the present prices and BOM and stores them on the build
// order. Later price changes do not reach the stored figures until this is called again, which
// overwrites them.
base::Future<void> ShopFloorService::snapshotEstimates(std::int64_t buildOrderId) {
  BuildOrderService& core = BuildOrderService::instance();
  const BuildOrder order = co_await core.getBuildOrder(buildOrderId);
  const std::vector<BuildMaterial> materials = co_await core.getMaterials(buildOrderId);

  // One part may be used by several materials; the set has its price fetched once.
  std::set<std::int64_t> partIds;
  for (const auto& m : materials)
    if (m.partId) partIds.insert(*m.partId);
  std::map<std::int64_t, double> unitCost;
  if (!partIds.empty()) {
    auto query = SupaLoom::client()->from("parts");
    query.select("id, standard_cost, average_cost, last_purchase_cost, cost, costing_method")
        .in("id", idList(partIds));
    // Every material's part, past the server's row cap: a part left out would cost nothing.
    const supabase::Rows rows = co_await query.listByKeys({"id"});
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const supabase::Row& row = rows[i];
      // The price is settled once for each part here, so all materials with that part use the same
      // figure.
      unitCost[integerOf(row, "id").value_or(0)] =
          unitCostByMethod(textOf(row, "costing_method"), numberOf(row, "standard_cost"),
                           numberOf(row, "average_cost"), numberOf(row, "last_purchase_cost"),
                           numberOf(row, "cost"));
    }
  }
  // Sums required quantity times unit price: 3 at 2.50 and 4 at 1.00 give 11.50. requiredQty is
  // used as it stands, without multiplying by the order's quantity. A material without a part adds
  // nothing.
  double material = 0;
  for (const auto& m : materials) {
    if (!m.partId) continue;
    const auto it = unitCost.find(*m.partId);
    material += m.requiredQty * (it == unitCost.end() ? 0 : it->second);
  }
  // Stays 0 for an order without a BOM. Otherwise an operation of 1.5 hours on an order for 4
  // units adds 6 hours at kEstimateLaborRate.
  double labor = 0;
  if (order.bomId)
    for (const auto& op : co_await core.getOperationsForBom(order.bomId))
      labor += op.estimatedHours * order.quantity * kEstimateLaborRate;

  // Written after all the reads have succeeded, and both figures in one update, so a failed read
  // leaves the former estimates untouched.
  auto update = SupaLoom::client()->from("build_orders");
  update
      .update({{"estimated_material_cost", material},
               {"estimated_labor_cost", labor},
               {"updated_at", base::DateTime::nowUtc().toIso8601String()}})
      .eq("id", buildOrderId);
  co_await update.execute();
}

// Finds the direct children of one serial number, newest id first. It goes down one level only;
// for deeper levels the caller asks again with a child's serial.
base::Future<std::vector<SerialGenealogyNode>> ShopFloorService::genealogyFor(
    std::string parentSerial) {
  std::vector<SerialGenealogyNode> out;
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return out;
  auto query = SupaLoom::client()->from("serial_genealogy");
  query.select("*")
      .eq("organization_id", *org)
      .eq("parent_serial", parentSerial)
      .order("id", /*ascending=*/false);
  const supabase::Rows rows = co_await query.list();
  for (std::size_t i = 0; i < rows.size(); ++i)
    out.push_back({.childSerial = textOf(rows[i], "child_serial"),
                   .childLot = textOf(rows[i], "child_lot"),
                   .buildOrderId = integerOf(rows[i], "build_order_id"),
                   .quantity = numberOf(rows[i], "quantity").value_or(1)});
  co_return out;
}

// Unlike the reads, this throws without an organization, since returning quietly would look as if
// the link had been saved. As this is a coroutine, the error arrives when the future is awaited.
base::Future<void> ShopFloorService::recordGenealogy(std::optional<std::string> childLot,
                                                     std::optional<std::string> childSerial,
                                                     std::string parentSerial, double quantity) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) throw std::logic_error("Organization required");
  // Turns an absent value into a JSON null. An empty string is not absent and is stored as an
  // empty string.
  auto orNull = [](const std::optional<std::string>& t) {
    return t ? base::Json(*t) : base::Json(nullptr);
  };
  auto query = SupaLoom::client()->from("serial_genealogy");
  query.insert({{"organization_id", *org},
                {"parent_serial", parentSerial},
                {"parent_part_id", nullptr},
                {"child_serial", orNull(childSerial)},
                {"child_lot", orNull(childLot)},
                {"child_part_id", nullptr},
                {"build_order_id", nullptr},
                {"quantity", quantity}});
  co_await query.execute();
}

// Gathers a build order, its operations and its materials into one document. An unknown order
// gives an empty optional; any other failure reaches the caller, so a partly filled document is
// never returned.
base::Future<std::optional<TravelerDocument>> ShopFloorService::buildTraveler(
    std::int64_t buildOrderId) {
  BuildOrderService& core = BuildOrderService::instance();
  // Declared outside the try block because it is needed after it; it stays empty when the order is
  // not found.
  std::optional<BuildOrder> order;
  try {
    order = co_await core.getBuildOrder(buildOrderId);
  } catch (const supabase::PostgrestException& e) {
    // PostgREST uses this code when a request for a single row does not find exactly one. Other
    // codes, such as a refused permission, must not pass for a missing order.
    if (e.code() != "PGRST116") throw;  // no such build order
  }
  if (!order) co_return std::nullopt;
  TravelerDocument doc{.order = *order};
  // Without a BOM there is nothing to ask for, and the operations keep their default value.
  if (order->bomId) doc.operations = co_await core.getOperationsForBom(order->bomId);
  doc.materials = co_await core.getMaterials(buildOrderId);
  co_return doc;
}

}  // namespace app
