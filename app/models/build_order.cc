/*
 * Turns database rows for build orders, their materials and their phases into plain structs. Build
 * orders come in two forms, a parsed JSON tree and a view read in place, and both go through one
 * template, readBuildOrder, by way of two small adapters with the same get and date methods.
 * Materials and phases are read from the tree form alone. In each reader a few key columns must be
 * present or it throws, while the others become a default or stay empty.
 */
#include "app/models/build_order.h"

namespace app {

namespace {

// For columns with no sensible default. A null column counts as missing here, just like an absent
// one.
template <typename T>
T buildOrderField(const base::Json& row, const char* key) {
  auto value = base::json::optional<T>(row, key);
  if (!value) throw base::JsonTypeError(std::string("field \"") + key + "\" is missing");
  return *value;
}

// Dates are lenient where the required columns are strict: an absent, null, non-text or unreadable
// date becomes no date, so one bad date does not stop the row from loading.
std::optional<base::DateTime> dateOf(const base::Json& row, const char* key) {
  const auto it = row.find(key);
  // The end check has to come first, since the iterator may not be dereferenced when the key is
  // absent.
  if (it == row.end() || !it->is_string()) return std::nullopt;
  return base::DateTime::tryParse(it->get<std::string>());
}

// A row and its BOM embed as a tree or read in place, under one set of rules.
struct TreeColumns {
  // A reference, not a copy, so the JSON must outlive the adapter.
  const base::Json& row;
  template <typename T>
  std::optional<T> get(const char* key) const {
    return base::json::optional<T>(row, key);
  }
  std::optional<base::DateTime> date(const char* key) const { return dateOf(row, key); }
};

// Offers the same get and date as TreeColumns without a shared base class. The template picks them
// up by name, so a method added to one adapter for readBuildOrder has to be added to the other.
struct ViewColumns {
  supabase::MemberTable row;
  template <typename T>
  std::optional<T> get(const char* key) const {
    return row.get<T>(key);
  }
  std::optional<base::DateTime> date(const char* key) const {
    const auto v = row.find(key);
    if (!v || !v->isString()) return std::nullopt;
    return base::DateTime::tryParse(v->string());
  }
};

template <typename T, typename Columns>
T required(const Columns& row, const char* key) {
  // The word template is needed because the type of row depends on a template parameter; without
  // it the compiler would read the < as less-than.
  auto value = row.template get<T>(key);
  if (!value) throw base::JsonTypeError(std::string("field \"") + key + "\" is missing");
  return *value;
}

// Both arguments share one adapter type. The second may stand for no BOM at all, so nothing read
// from it may be required.
template <typename Columns>
BuildOrder readBuildOrder(const Columns& row, const Columns& bom) {
  BuildOrder b;
  b.id = required<std::int64_t>(row, "id");
  // Builds can exist without a BOM, so a null id becomes 0 instead of throwing.
  b.bomId = row.template get<std::int64_t>("bom_id").value_or(0);
  b.orderNumber = required<std::string>(row, "order_number");
  b.quantity = required<double>(row, "quantity");
  b.status = row.template get<std::string>("status").value_or("draft");
  b.requiredDate = row.date("required_date");
  b.bomName = bom.template get<std::string>("name");
  b.assemblyNumber = bom.template get<std::string>("assembly_number");
  b.materialCost = row.template get<double>("material_cost").value_or(0);
  b.laborCost = row.template get<double>("labor_cost").value_or(0);
  b.wipTotal = row.template get<double>("wip_total").value_or(0);
  b.estimatedMaterialCost = row.template get<double>("estimated_material_cost").value_or(0);
  b.estimatedLaborCost = row.template get<double>("estimated_labor_cost").value_or(0);
  b.finishedPartId = row.template get<std::int64_t>("finished_part_id");
  // The order's own part wins, and the BOM's part fills in when the order has none. This must stay
  // after the line that reads the order's column, which would otherwise overwrite it.
  if (!b.finishedPartId) b.finishedPartId = bom.template get<std::int64_t>("finished_part_id");
  b.fgPostedAt = row.date("fg_posted_at");
  b.fgUnitCost = row.template get<double>("fg_unit_cost");
  b.fgQty = row.template get<double>("fg_qty");
  b.clientId = row.template get<std::int64_t>("client_id");
  b.jobRef = row.template get<std::string>("job_ref");
  b.machineSerial = row.template get<std::string>("machine_serial");
  b.customerName = row.template get<std::string>("customer_name");
  b.chassisVin = row.template get<std::string>("chassis_vin");
  b.chassisPartId = row.template get<std::int64_t>("chassis_part_id");
  b.chassisLotId = row.template get<std::int64_t>("chassis_lot_id");
  b.chassisYear = row.template get<int>("chassis_year");
  b.chassisMake = row.template get<std::string>("chassis_make");
  b.chassisModel = row.template get<std::string>("chassis_model");
  b.chassisTrim = row.template get<std::string>("chassis_trim");
  b.chassisColor = row.template get<std::string>("chassis_color");
  b.chassisReceivedAt = row.date("chassis_received_at");
  b.chassisIssuedAt = row.date("chassis_issued_at");
  b.machineId = row.template get<std::string>("machine_id");
  return b;
}

}  // namespace

BuildOrder BuildOrder::fromMap(const base::Json& row) {
  // Static so that it outlives the adapter, which keeps just a reference to it.
  static const base::Json kNoBom = base::Json::object();
  // The embed may be absent or null, and in either case, or if it is not an object, the empty
  // object above takes its place and the BOM fields stay empty.
  const auto bom = row.find("assembly_boms");
  return readBuildOrder(TreeColumns{row},
                        TreeColumns{bom != row.end() && bom->is_object() ? *bom : kNoBom});
}

BuildOrder BuildOrder::fromRow(const supabase::Row& row) {
  const ViewColumns order{supabase::MemberTable(row.value())};
  const auto bom = order.row.find("assembly_boms");
  // An absent embed is passed on as a default-built view, so both branches give the reader the
  // same type.
  return readBuildOrder(order, ViewColumns{supabase::MemberTable(bom ? *bom : supabase::JsonView())});
}

std::string BuildOrder::statusLabel() const {
  if (status == "draft") return "Draft";
  if (status == "planned") return "Planned";
  if (status == "in_progress") return "In Progress";
  if (status == "complete") return "Complete";
  if (status == "cancelled") return "Cancelled";
  // A status not listed above is shown as stored, so "on_hold" gives "on_hold" and not a blank.
  return status;
}

BuildMaterial BuildMaterial::fromMap(const base::Json& row) {
  using base::json::optional;
  BuildMaterial m;
  m.id = buildOrderField<std::int64_t>(row, "id");
  m.buildOrderId = buildOrderField<std::int64_t>(row, "build_order_id");
  m.partId = optional<std::int64_t>(row, "part_id");
  m.partNumber = optional<std::string>(row, "part_number");
  m.description = optional<std::string>(row, "description");
  // The one quantity that must be present; the available, to-purchase and picked amounts fall back
  // to 0.
  m.requiredQty = buildOrderField<double>(row, "required_qty");
  m.availableQty = optional<double>(row, "available_qty").value_or(0);
  m.toPurchaseQty = optional<double>(row, "to_purchase_qty").value_or(0);
  m.leadTimeDays = optional<int>(row, "lead_time_days").value_or(0);
  m.orderByDate = dateOf(row, "order_by_date");
  m.pickedQty = optional<double>(row, "picked_qty").value_or(0);
  m.status = optional<std::string>(row, "status").value_or("pending");
  // Left empty instead of 0, so that a line with no recorded cost can be told from one that cost
  // nothing.
  m.unitCostAtPick = optional<double>(row, "unit_cost_at_pick");
  return m;
}

BuildPhase BuildPhase::fromMap(const base::Json& row) {
  using base::json::optional;
  BuildPhase p;
  p.id = buildOrderField<std::int64_t>(row, "id");
  p.buildOrderId = buildOrderField<std::int64_t>(row, "build_order_id");
  // The assignment overwrites the struct's initial value, so the 10 is repeated here. Change both
  // together, or a loaded phase and a default-built one will differ.
  p.sequence = optional<int>(row, "sequence").value_or(10);
  p.name = buildOrderField<std::string>(row, "name");
  p.description = optional<std::string>(row, "description");
  p.workCenter = optional<std::string>(row, "work_center");
  p.estimatedHours = optional<double>(row, "estimated_hours");
  p.actualHours = optional<double>(row, "actual_hours");
  p.plannedStart = dateOf(row, "planned_start");
  p.plannedEnd = dateOf(row, "planned_end");
  p.status = optional<std::string>(row, "status").value_or("pending");
  p.isQualityGate = optional<bool>(row, "is_quality_gate").value_or(false);
  p.requiresQualitySignoff = optional<bool>(row, "requires_quality_signoff").value_or(false);
  // An unreadable date reads as no sign-off, so a phase that needs one goes on blocking in
  // blocksWithoutSignoff.
  p.qualitySignedOffAt = dateOf(row, "quality_signed_off_at");
  return p;
}

}  // namespace app
