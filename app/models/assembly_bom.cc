/*
 * Turns database rows, held as JSON, into assembly BOM headers, component lines and routing steps,
 * and writes a header back out as JSON. Each fromMap fills a fresh struct column by column: a
 * required column without a value throws, so no half-read struct is returned, while most others
 * fall back to a default or stay empty. Lines and steps must also carry a parent id, which is
 * checked but not kept. Only the header has a toMap, and it writes fewer columns than fromMap
 * reads.
 */
#include "app/models/assembly_bom.h"

namespace app {

namespace {

// Goes through the optional read and turns an empty result into an exception naming the column, so
// a row without a quantity fails with: field "quantity" is missing.
template <typename T>
T required(const base::Json& row, const char* key) {
  auto value = base::json::optional<T>(row, key);
  if (!value) throw base::JsonTypeError(std::string("field \"") + key + "\" is missing");
  return *value;
}

// Tests whether a value is present, not whether it is zero or blank: an estimate of 0 hours is
// written as 0, and only an empty optional becomes null.
base::Json orNull(const auto& value) {
  return value ? base::Json(*value) : base::Json();
}

}  // namespace

AssemblyBom AssemblyBom::fromMap(const base::Json& row) {
  using base::json::optional;
  AssemblyBom b;
  b.id = required<std::int64_t>(row, "id");
  b.name = required<std::string>(row, "name");
  b.assemblyNumber = optional<std::string>(row, "assembly_number");
  // The fallbacks here and below repeat the field initializers in the struct, so a change to one
  // needs the same change in the other.
  b.revision = optional<std::string>(row, "revision").value_or("A");
  b.description = optional<std::string>(row, "description");
  b.category = optional<std::string>(row, "category");
  b.estimatedHours = optional<double>(row, "estimated_hours");
  b.notes = optional<std::string>(row, "notes");
  b.isActive = optional<bool>(row, "is_active").value_or(true);
  b.finishedPartId = optional<std::int64_t>(row, "finished_part_id");
  b.ebomRecordId = optional<std::int64_t>(row, "ebom_record_id");
  b.mbomRecordId = optional<std::int64_t>(row, "mbom_record_id");
  b.qbomRecordId = optional<std::int64_t>(row, "qbom_record_id");
  b.glbUrl = optional<std::string>(row, "glb_url");
  // An absent column leaves the view list empty; a present one is handed over whatever its JSON
  // kind.
  if (auto views = row.find("show_views"); views != row.end())
    b.showViews = ShowCameraView::listFrom(*views);
  b.isFrozen = optional<bool>(row, "is_frozen").value_or(false);
  if (auto released = optional<std::string>(row, "released_at"))
    b.releasedAt = base::DateTime::tryParse(*released);
  // Read more leniently than the other ids: 42.0 is taken as 42, and a value that is not a number
  // leaves the field empty instead of throwing.
  if (auto eco = row.find("unfrozen_by_eco_id"); eco != row.end() && eco->is_number())
    b.unfrozenByEcoId = static_cast<std::int64_t>(eco->get<double>());
  b.includeHostVehicle = optional<bool>(row, "include_host_vehicle").value_or(false);
  b.hostVehicleKind = optional<std::string>(row, "host_vehicle_kind");
  b.hostVehicleSpec = optional<std::string>(row, "host_vehicle_spec");
  // Anything but an array is ignored and the initial empty array stays, so after fromMap this
  // field is an array that toMap can write as it is.
  if (auto brands = row.find("host_vehicle_brands"); brands != row.end() && brands->is_array())
    b.hostVehicleBrands = *brands;
  b.allowCustomerSuppliedHost = optional<bool>(row, "allow_customer_supplied_host").value_or(true);
  b.hostVehicleDisclaimer = optional<std::string>(row, "host_vehicle_disclaimer");
  b.hostPrepChargeMode = optional<std::string>(row, "host_prep_charge_mode");
  b.hostPrepChargeAmount = optional<double>(row, "host_prep_charge_amount");
  return b;
}

// Empty fields are written as explicit nulls, so all keys are present. Reading the result back
// with fromMap resets what is left out: a frozen BOM comes back with isFrozen false.
base::Json AssemblyBom::toMap() const {
  return {{"id", id},
          {"name", name},
          {"assembly_number", orNull(assemblyNumber)},
          {"revision", revision},
          {"description", orNull(description)},
          {"category", orNull(category)},
          {"estimated_hours", orNull(estimatedHours)},
          {"notes", orNull(notes)},
          {"is_active", isActive},
          {"finished_part_id", orNull(finishedPartId)},
          {"include_host_vehicle", includeHostVehicle},
          {"host_vehicle_kind", orNull(hostVehicleKind)},
          {"host_vehicle_spec", orNull(hostVehicleSpec)},
          {"host_vehicle_brands", hostVehicleBrands},
          {"allow_customer_supplied_host", allowCustomerSuppliedHost},
          {"host_vehicle_disclaimer", orNull(hostVehicleDisclaimer)},
          {"host_prep_charge_mode", orNull(hostPrepChargeMode)},
          {"host_prep_charge_amount", orNull(hostPrepChargeAmount)}};
}

AssemblyBom AssemblyBom::copyWith(std::string url) const {
  AssemblyBom b = *this;
  b.glbUrl = std::move(url);
  return b;
}

namespace {

// The value is dropped because the structs have no field for it; the call matters only for its
// exception.
void requireParent(const base::Json& row) { required<std::int64_t>(row, "bom_id"); }

}  // namespace

BomLine BomLine::fromMap(const base::Json& row) {
  using base::json::optional;
  // Runs before any field is read, so a row lacking both ids reports "bom_id" first.
  requireParent(row);
  BomLine l;
  l.id = required<std::int64_t>(row, "id");
  l.sequence = optional<int>(row, "sequence").value_or(10);
  l.partId = optional<std::int64_t>(row, "part_id");
  l.partNumber = optional<std::string>(row, "part_number");
  l.description = optional<std::string>(row, "description");
  // Required, so that a missing quantity fails here instead of passing as the struct's initial 0.
  l.quantity = required<double>(row, "quantity");
  l.unit = optional<std::string>(row, "unit").value_or("ea");
  l.leadTimeDays = optional<int>(row, "lead_time_days").value_or(0);
  l.notes = optional<std::string>(row, "notes");
  l.isCritical = optional<bool>(row, "is_critical").value_or(false);
  l.componentBomId = optional<std::int64_t>(row, "component_bom_id");
  l.isPhantom = optional<bool>(row, "is_phantom").value_or(false);
  l.isOptional = optional<bool>(row, "is_optional").value_or(false);
  l.optionCode = optional<std::string>(row, "option_code");
  l.optionGroup = optional<std::string>(row, "option_group");
  l.defaultIncluded = optional<bool>(row, "default_included").value_or(true);
  l.includeInQbom = optional<bool>(row, "include_in_qbom").value_or(false);
  l.drawingUrl = optional<std::string>(row, "drawing_url");
  l.drawingRev = optional<std::string>(row, "drawing_rev");
  return l;
}

bool BomLine::includedByDefault(const BomOptionSelection& selected) const {
  if (!isOptional) return true;
  return selected ? selected->contains(id) : defaultIncluded;
}

BomOperation BomOperation::fromMap(const base::Json& row) {
  using base::json::optional;
  requireParent(row);
  BomOperation o;
  o.id = required<std::int64_t>(row, "id");
  o.sequence = optional<int>(row, "sequence").value_or(10);
  o.name = required<std::string>(row, "name");
  o.description = optional<std::string>(row, "description");
  o.estimatedHours = required<double>(row, "estimated_hours");
  o.workCenter = optional<std::string>(row, "work_center");
  o.notes = optional<std::string>(row, "notes");
  o.isQualityGate = optional<bool>(row, "is_quality_gate").value_or(false);
  o.requiresQualitySignoff = optional<bool>(row, "requires_quality_signoff").value_or(false);
  o.travelerNotes = optional<std::string>(row, "traveler_notes");
  // Both minute figures stay empty when absent, which keeps "not given" distinct from 0 minutes.
  o.setupMinutes = optional<double>(row, "setup_minutes");
  o.runMinutesPerUnit = optional<double>(row, "run_minutes_per_unit");
  return o;
}

}  // namespace app
