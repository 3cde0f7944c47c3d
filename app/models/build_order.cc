#include "app/models/build_order.h"

namespace app {

namespace {

template <typename T>
T buildOrderField(const base::Json& row, const char* key) {
  auto value = base::json::optional<T>(row, key);
  if (!value) throw base::JsonTypeError(std::string("field \"") + key + "\" is missing");
  return *value;
}

std::optional<base::DateTime> dateOf(const base::Json& row, const char* key) {
  const auto it = row.find(key);
  if (it == row.end() || !it->is_string()) return std::nullopt;
  return base::DateTime::tryParse(it->get<std::string>());
}

}  // namespace

BuildOrder BuildOrder::fromMap(const base::Json& row) {
  using base::json::optional;
  BuildOrder b;
  b.id = buildOrderField<std::int64_t>(row, "id");
  b.bomId = optional<std::int64_t>(row, "bom_id").value_or(0);
  b.orderNumber = buildOrderField<std::string>(row, "order_number");
  b.quantity = buildOrderField<double>(row, "quantity");
  b.status = optional<std::string>(row, "status").value_or("draft");
  b.requiredDate = dateOf(row, "required_date");
  base::Json bom = base::Json::object();
  if (const auto it = row.find("assembly_boms"); it != row.end() && it->is_object()) bom = *it;
  b.bomName = optional<std::string>(bom, "name");
  b.assemblyNumber = optional<std::string>(bom, "assembly_number");
  b.materialCost = optional<double>(row, "material_cost").value_or(0);
  b.laborCost = optional<double>(row, "labor_cost").value_or(0);
  b.wipTotal = optional<double>(row, "wip_total").value_or(0);
  b.estimatedMaterialCost = optional<double>(row, "estimated_material_cost").value_or(0);
  b.estimatedLaborCost = optional<double>(row, "estimated_labor_cost").value_or(0);
  b.finishedPartId = optional<std::int64_t>(row, "finished_part_id");
  if (!b.finishedPartId) b.finishedPartId = optional<std::int64_t>(bom, "finished_part_id");
  b.fgPostedAt = dateOf(row, "fg_posted_at");
  b.fgUnitCost = optional<double>(row, "fg_unit_cost");
  b.fgQty = optional<double>(row, "fg_qty");
  b.clientId = optional<std::int64_t>(row, "client_id");
  b.jobRef = optional<std::string>(row, "job_ref");
  b.machineSerial = optional<std::string>(row, "machine_serial");
  b.customerName = optional<std::string>(row, "customer_name");
  b.chassisVin = optional<std::string>(row, "chassis_vin");
  b.chassisPartId = optional<std::int64_t>(row, "chassis_part_id");
  b.chassisLotId = optional<std::int64_t>(row, "chassis_lot_id");
  b.chassisYear = optional<int>(row, "chassis_year");
  b.chassisMake = optional<std::string>(row, "chassis_make");
  b.chassisModel = optional<std::string>(row, "chassis_model");
  b.chassisTrim = optional<std::string>(row, "chassis_trim");
  b.chassisColor = optional<std::string>(row, "chassis_color");
  b.chassisReceivedAt = dateOf(row, "chassis_received_at");
  b.chassisIssuedAt = dateOf(row, "chassis_issued_at");
  b.machineId = optional<std::string>(row, "machine_id");
  return b;
}

std::string BuildOrder::statusLabel() const {
  if (status == "draft") return "Draft";
  if (status == "planned") return "Planned";
  if (status == "in_progress") return "In Progress";
  if (status == "complete") return "Complete";
  if (status == "cancelled") return "Cancelled";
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
  m.requiredQty = buildOrderField<double>(row, "required_qty");
  m.availableQty = optional<double>(row, "available_qty").value_or(0);
  m.toPurchaseQty = optional<double>(row, "to_purchase_qty").value_or(0);
  m.leadTimeDays = optional<int>(row, "lead_time_days").value_or(0);
  m.orderByDate = dateOf(row, "order_by_date");
  m.pickedQty = optional<double>(row, "picked_qty").value_or(0);
  m.status = optional<std::string>(row, "status").value_or("pending");
  m.unitCostAtPick = optional<double>(row, "unit_cost_at_pick");
  return m;
}

BuildPhase BuildPhase::fromMap(const base::Json& row) {
  using base::json::optional;
  BuildPhase p;
  p.id = buildOrderField<std::int64_t>(row, "id");
  p.buildOrderId = buildOrderField<std::int64_t>(row, "build_order_id");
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
  p.qualitySignedOffAt = dateOf(row, "quality_signed_off_at");
  return p;
}

}  // namespace app
