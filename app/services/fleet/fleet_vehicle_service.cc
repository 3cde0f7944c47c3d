/*
 * Reads and writes rows of fleet_vehicles through the Supabase client and hands them back as
 * FleetVehiclesRow. Listing and saving first settle the organization, while work on one existing
 * vehicle finds its row by id. Updates that return a vehicle write first and then fetch the row in
 * a second query, so the caller gets what the database holds and not an echo of the input.
 * Archived and retired rows are recognized in code after the fetch, not by the query.
 */
#include "app/services/fleet/fleet_vehicle_service.h"

#include <cctype>
#include <stdexcept>
#include <utility>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/clients/backend_values.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/text_format.h"
#include "base/secure_random.h"

namespace app {
namespace {

constexpr const char* kVehicles = "fleet_vehicles";

}  // namespace

// Built on first use and never destroyed, so the reference stays valid even while other statics
// are torn down at exit.
FleetVehicleService& FleetVehicleService::instance() {
  static auto* service = new FleetVehicleService();
  return *service;
}

base::Future<std::string> FleetVehicleService::_requireOrgId() {
  auto& auth = AuthService::instance();
  if (auto id = auth.currentOrganizationId()) co_return *id;
  // The refresh hands nothing back here; the id is read again from the auth service, and only a
  // second miss throws.
  co_await auth.refreshOrganizationContext();
  if (auto id = auth.currentOrganizationId()) co_return *id;
  throw std::runtime_error(kNoOrganization);
}

// Text that is empty after trimming becomes none; otherwise the trimmed text is returned, not the
// original.
std::optional<std::string> FleetVehicleService::_blankToNull(
    const std::optional<std::string>& text) {
  std::string t = trimmedText(text);
  if (t.empty()) return std::nullopt;
  return t;
}

base::Future<std::vector<FleetVehiclesRow>> FleetVehicleService::listFleet() {
  SyncContext ctx;
  ctx.client = SupaLoom::client();
  co_return co_await listFleet(std::move(ctx));
}

base::Future<std::vector<FleetVehiclesRow>> FleetVehicleService::listFleet(SyncContext ctx) {
  // An organization in the context wins, so the signed-in user's own organization is looked up
  // only when the context names none.
  const std::string organization =
      ctx.organizationId ? *ctx.organizationId : co_await _requireOrgId();
  auto query = ctx.client->from(kVehicles);
  // The id breaks ties, so that pages neither overlap nor skip a row.
  query.select("*")
      .eq("organization_id", organization)
      .order("unit_number", /*ascending=*/true)
      .order("updated_at", /*ascending=*/false)
      .order("id", /*ascending=*/false);
  const auto rows = co_await query.listAll();
  std::vector<FleetVehiclesRow> out;
  for (const auto& row : rows) {
    FleetVehiclesRow vehicle(row);
    // Dropping rows here keeps the query's order, but the result can be shorter than what was
    // fetched.
    if (vehicle.isArchived() || vehicle.status() == "retired") continue;
    out.push_back(std::move(vehicle));
  }
  co_return out;
}

base::Future<std::optional<FleetVehiclesRow>> FleetVehicleService::getById(std::int64_t id) {
  auto query = SupaLoom::client()->from(kVehicles);
  query.select("*").eq("id", id).limit(1);
  auto row = co_await query.maybeSingle();
  if (!row) co_return std::nullopt;
  FleetVehiclesRow vehicle(std::move(*row));
  // An archived vehicle gives the same answer as a missing one, and readBack turns both into an
  // exception.
  if (vehicle.isArchived()) co_return std::nullopt;
  co_return vehicle;
}

// One column map serves both insert and update. Each form column is in it even when its field is
// empty, so an update overwrites the stored value instead of keeping it; a caller must pass the
// whole form, not just the changes.
base::Future<FleetVehiclesRow> FleetVehicleService::saveVehicle(FleetVehicleFields f) {
  const std::string organization = co_await _requireOrgId();
  const std::string now = nowUtcIso();
  const bool reminder = f.meterReminderEnabled.value_or(false);
  // Only the exact text "trailer" counts. A missing kind or any other text is saved as "vehicle".
  const bool trailer = f.assetKind && *f.assetKind == "trailer";
  // Towing limits apply to the towing vehicle, so a trailer gets null for them whatever the form
  // held: a maxTrailerLbs of 5000 is dropped once assetKind is "trailer". The tongue weight below
  // works the other way round and is kept for trailers only.
  auto vehicleOnly = [&](const std::optional<std::int64_t>& v) {
    return trailer ? base::Json() : numberOrNull(v);
  };
  base::Json values = {
      {"organization_id", organization},
      {"year", numberOrNull(f.year)},
      {"make", textOrNull(f.make)},
      {"model", textOrNull(f.model)},
      {"trim", textOrNull(f.trim)},
      {"color", textOrNull(f.color)},
      {"vin", textOrNull(f.vin, /*upperCase=*/true)},
      {"license_plate", textOrNull(f.licensePlate, /*upperCase=*/true)},
      {"nickname", textOrNull(f.nickname)},
      {"unit_number", textOrNull(f.unitNumber)},
      {"mileage", numberOrNull(f.mileage)},
      {"engine_hours", numberOrNull(f.engineHours)},
      {"notes", textOrNull(f.notes)},
      {"asset_kind", trailer ? "trailer" : "vehicle"},
      {"gvwr_lbs", numberOrNull(f.gvwrLbs)},
      {"gcwr_lbs", vehicleOnly(f.gcwrLbs)},
      {"max_trailer_lbs", vehicleOnly(f.maxTrailerLbs)},
      {"max_tongue_lbs", vehicleOnly(f.maxTongueLbs)},
      {"curb_weight_lbs", numberOrNull(f.curbWeightLbs)},
      {"tongue_weight_lbs", trailer ? numberOrNull(f.tongueWeightLbs) : base::Json()},
      {"meter_reminder_enabled", numberOrNull(f.meterReminderEnabled)},
      {"meter_reminder_cadence", reminder ? numberOrNull(f.meterReminderCadence) : base::Json()},
      {"meter_reminder_mileage", numberOrNull(f.meterReminderMileage)},
      {"meter_reminder_engine_hours", numberOrNull(f.meterReminderEngineHours)},
      {"updated_at", now},
  };
  if (!f.vehicleId) {
    // Status and driver are set elsewhere; the form only starts a vehicle off as active.
    values["status"] = "active";
    values["fleet_vehicle_id"] = base::uuidV4();
    const auto& user = AuthService::instance().currentUser();
    // Without a signed-in user the row is still inserted, with a null user_id.
    values["user_id"] = user ? base::Json(user->id) : base::Json();
    values["created_at"] = now;
    co_return co_await FleetVehiclesTable().insert(std::move(values));
  }
  auto update = SupaLoom::client()->from(kVehicles);
  update.update(std::move(values)).eq("id", *f.vehicleId);
  co_await update.execute();
  auto read = SupaLoom::client()->from(kVehicles);
  read.select("*").eq("id", *f.vehicleId).limit(1);
  // The update itself does not tell whether a row matched, so this read is what detects an unknown
  // id. It does not go through getById, so an archived vehicle is returned too.
  auto row = co_await read.maybeSingle();
  if (!row) throw std::runtime_error("Vehicle not found");
  co_return FleetVehiclesRow(std::move(*row));
}

// Runs after the caller's update has been sent, so its exception does not undo that write.
base::Future<FleetVehiclesRow> FleetVehicleService::readBack(std::int64_t vehicleId) {
  auto vehicle = co_await getById(vehicleId);
  if (!vehicle) throw std::runtime_error("Vehicle not found");
  co_return std::move(*vehicle);
}

base::Future<FleetVehiclesRow> FleetVehicleService::recordMeterReading(
    std::int64_t vehicleId, std::optional<std::int64_t> mileage,
    std::optional<double> engineHours) {
  const std::string now = nowUtcIso();
  base::Json values = {{"last_meter_recorded_at", now}, {"updated_at", now}};
  // Only given readings enter the map, and a column left out keeps its value: a mileage of 42000
  // without engine hours changes the mileage and both timestamps, but not engine_hours.
  if (mileage) values["mileage"] = *mileage;
  if (engineHours) values["engine_hours"] = *engineHours;
  auto update = SupaLoom::client()->from(kVehicles);
  update.update(std::move(values)).eq("id", vehicleId);
  co_await update.execute();
  co_return co_await readBack(vehicleId);
}

// Leaves updated_at alone, so showing the prompt does not move the vehicle among those with the
// same unit number in listFleet.
base::Future<void> FleetVehicleService::markMeterPromptShown(std::int64_t vehicleId) {
  auto update = SupaLoom::client()->from(kVehicles);
  update.update({{"last_meter_prompt_at", nowUtcIso()}}).eq("id", vehicleId);
  co_await update.execute();
}

base::Future<FleetVehiclesRow> FleetVehicleService::updateMileage(std::int64_t vehicleId,
                                                                  std::int64_t mileage) {
  // One timestamp serves both columns, so the reading and the row change carry the same moment.
  const std::string now = nowUtcIso();
  auto update = SupaLoom::client()->from(kVehicles);
  update.update({{"mileage", mileage}, {"last_meter_recorded_at", now}, {"updated_at", now}})
      .eq("id", vehicleId);
  co_await update.execute();
  co_return co_await readBack(vehicleId);
}

}  // namespace app
