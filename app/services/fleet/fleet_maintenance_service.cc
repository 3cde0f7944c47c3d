/*
 * Keeps the maintenance schedules of fleet vehicles: plans are offered by make and model, assigned
 * to a vehicle, listed when due and moved on when a service is done. Assigning and completing use
 * the same two helpers, nextDueOdometer and nextDueDate, so both count intervals alike. A schedule
 * can be due by miles, by days or by both, and a missing interval leaves its due value null.
 * Completing a service writes the schedule first and may then raise the vehicle's mileage.
 * Removing one only marks the row, so the lists have to filter it out.
 */
#include "app/services/fleet/fleet_maintenance_service.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <utility>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/clients/backend_values.h"
#include "app/services/fleet/fleet_vehicle_service.h"
#include "app/services/sync/sync_context.h"
#include "app/utils/text_format.h"
#include "base/secure_random.h"

namespace app {
namespace {

constexpr const char* kSchedules = "fleet_maintenance_schedules";

// Keeps a missing text missing instead of making it empty. The cast to unsigned char is needed
// because tolower is undefined for negative values, which bytes above 127 can be where char is
// signed.
std::optional<std::string> loweredTrimmed(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string t = trimmedText(text);
  for (auto& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return t;
}

// Passes without a wanted value or a plan value, or when either contains the other.
bool eitherContains(const std::optional<std::string>& planValue,
                    const std::optional<std::string>& wanted) {
  // An empty string passes as well, since find gives position 0 for it in any text.
  if (!planValue || !wanted) return true;
  return planValue->find(*wanted) != std::string::npos ||
         wanted->find(*planValue) != std::string::npos;
}

// Starts from an array so that an empty checklist is stored as [] and not as null.
base::Json checklistJson(const std::vector<std::string>& items) {
  base::Json list = base::Json::array();
  for (const auto& item : items) list.push_back(item);
  return list;
}

// Throws when the id has no row, so completeService stops before it writes anything.
base::Future<FleetMaintenanceSchedulesRow> readSchedule(std::int64_t scheduleId) {
  auto query = SupaLoom::client()->from(kSchedules);
  query.select("*").eq("id", scheduleId).limit(1);
  auto row = co_await query.maybeSingle();
  if (!row) throw std::runtime_error("Schedule not found");
  co_return FleetMaintenanceSchedulesRow(std::move(*row));
}

}  // namespace

FleetMaintenanceService& FleetMaintenanceService::instance() {
  // Never destroyed, so no call made during exit can meet a service already gone.
  static auto* service = new FleetMaintenanceService();
  return *service;
}

// Every 5000 miles from 84211 gives 89211; with no odometer known the count starts at 0 and gives
// 5000. Without an interval there is no due point at all.
std::optional<std::int64_t> FleetMaintenanceService::nextDueOdometer(
    std::optional<std::int64_t> intervalMiles, std::optional<std::int64_t> odometer) {
  if (!intervalMiles) return std::nullopt;
  return odometer.value_or(0) + *intervalMiles;
}

// The day is the local one, which near midnight can differ from the UTC day of the same moment.
// Zero padding keeps the text sortable as dates.
std::string FleetMaintenanceService::localDate(const base::DateTime& moment) {
  const auto local = moment.toLocal();
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.year(), local.month(), local.day());
  return text;
}

std::optional<std::string> FleetMaintenanceService::nextDueDate(
    std::optional<std::int64_t> intervalDays, const base::DateTime& from) {
  if (!intervalDays) return std::nullopt;
  // Calendar days of the local date, so a change of clocks on the way moves nothing.
  const auto local = from.toLocal();
  const std::chrono::year_month_day start{std::chrono::year(local.year()),
                                          std::chrono::month(static_cast<unsigned>(local.month())),
                                          std::chrono::day(static_cast<unsigned>(local.day()))};
  // Going through sys_days lets the calendar carry over months and leap days: 2024-01-31 plus 30
  // days is 2024-03-01.
  const std::chrono::year_month_day due{std::chrono::sys_days(start) +
                                        std::chrono::days(*intervalDays)};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(due.year()),
                static_cast<unsigned>(due.month()), static_cast<unsigned>(due.day()));
  return text;
}

// A plan that names neither make nor model fits every vehicle; otherwise both parts must pass.
// Case and outer spaces are ignored and either text may contain the other, so a plan for "F-150"
// fits the model "F-150 XLT". A part missing on either side does not rule the plan out.
bool FleetMaintenanceService::templateFits(const std::optional<std::string>& appliesMake,
                                           const std::optional<std::string>& appliesModel,
                                           const std::optional<std::string>& make,
                                           const std::optional<std::string>& model) {
  if (!appliesMake && !appliesModel) return true;
  return eitherContains(loweredTrimmed(appliesMake), loweredTrimmed(make)) &&
         eitherContains(loweredTrimmed(appliesModel), loweredTrimmed(model));
}

base::Future<std::vector<FleetMaintenanceTemplatesRow>> FleetMaintenanceService::listTemplates(
    std::optional<std::string> make, std::optional<std::string> model) {
  const std::string organization = co_await FleetVehicleService::_requireOrgId();
  auto query = SupaLoom::client()->from("fleet_maintenance_templates");
  query.select("*").order("sort_order", /*ascending=*/true).order("id", /*ascending=*/true);
  const auto rows = co_await query.listAll();
  std::vector<FleetMaintenanceTemplatesRow> out;
  for (const auto& row : rows) {
    FleetMaintenanceTemplatesRow plan(row);
    if (plan.deletedAt()) continue;
    // A plan without an organization is shared and stays in; one owned by another organization is
    // left out.
    if (const auto owner = plan.organizationId(); owner && *owner != organization) continue;
    // With neither make nor model given, the whole list is wanted and no plan is tested for fit.
    if ((make || model) && !templateFits(plan.appliesMake(), plan.appliesModel(), make, model))
      continue;
    out.push_back(std::move(plan));
  }
  co_return out;
}

// templateRow is a reference that is read after the first co_await, so the caller must keep the
// row alive until the future is done.
base::Future<FleetMaintenanceSchedulesRow> FleetMaintenanceService::assignTemplate(
    std::int64_t vehicleId, std::optional<std::int64_t> currentMileage,
    base::DateTime lastPerformedAt, const FleetMaintenanceTemplatesRow& templateRow) {
  const std::string organization = co_await FleetVehicleService::_requireOrgId();
  const auto miles = templateRow.defaultIntervalMiles();
  const auto days = templateRow.defaultIntervalDays();
  const std::string now = nowUtcIso();
  // Name, checklist and intervals are copied into the schedule, so completing it later needs only
  // its own row and not the template. Both due values count from the service the caller reports,
  // not from today.
  base::Json values = {
      {"schedule_id", base::uuidV4()},
      {"organization_id", organization},
      {"fleet_vehicle_id", vehicleId},
      {"template_id", templateRow.getField<std::int64_t>("id").value_or(0)},
      {"title", templateRow.name().value_or("")},
      {"checklist_json", checklistJson(templateRow.checklist())},
      {"interval_miles", numberOrNull(miles)},
      {"interval_days", numberOrNull(days)},
      {"last_performed_at", lastPerformedAt.toUtc().toIso8601String()},
      {"last_odometer", numberOrNull(currentMileage)},
      {"next_due_at", numberOrNull(nextDueDate(days, lastPerformedAt))},
      {"next_due_odometer", numberOrNull(nextDueOdometer(miles, currentMileage))},
      {"is_active", true},
      {"created_at", now},
      {"updated_at", now},
  };
  co_return co_await FleetMaintenanceSchedulesTable().insert(std::move(values));
}

// Leaves last_performed_at out, since no service is known yet; an expense tied to such a schedule
// therefore completes it whatever its date. The first due date counts from today and the first due
// mileage from currentMileage: 80000 with 5000 miles gives 85000.
base::Future<FleetMaintenanceSchedulesRow> FleetMaintenanceService::assignCustom(
    std::int64_t vehicleId, std::optional<std::int64_t> intervalDays,
    std::optional<std::int64_t> intervalMiles, std::optional<std::int64_t> currentMileage,
    std::string title) {
  const std::string organization = co_await FleetVehicleService::_requireOrgId();
  const base::DateTime now = base::DateTime::now();
  const std::string nowText = now.toUtc().toIso8601String();
  base::Json values = {
      {"schedule_id", base::uuidV4()},
      {"organization_id", organization},
      {"fleet_vehicle_id", vehicleId},
      {"title", trimmedText(title)},
      {"checklist_json", base::Json::array()},
      {"interval_miles", numberOrNull(intervalMiles)},
      {"interval_days", numberOrNull(intervalDays)},
      {"last_odometer", numberOrNull(currentMileage)},
      {"next_due_at", numberOrNull(nextDueDate(intervalDays, now))},
      {"next_due_odometer", numberOrNull(nextDueOdometer(intervalMiles, currentMileage))},
      {"is_active", true},
      {"created_at", nowText},
      {"updated_at", nowText},
  };
  co_return co_await FleetMaintenanceSchedulesTable().insert(std::move(values));
}

// Shows active schedules whether due or not, the lowest due odometer first and then by id, so the
// order is stable.
base::Future<std::vector<FleetMaintenanceSchedulesRow>>
FleetMaintenanceService::listSchedulesForVehicle(std::int64_t vehicleId) {
  auto query = SupaLoom::client()->from(kSchedules);
  query.select("*")
      .eq("fleet_vehicle_id", vehicleId)
      .eq("is_active", true)
      .order("next_due_odometer", /*ascending=*/true)
      .order("id", /*ascending=*/true);
  const auto rows = co_await query.listAll();
  std::vector<FleetMaintenanceSchedulesRow> out;
  for (const auto& row : rows) {
    FleetMaintenanceSchedulesRow schedule(row);
    if (!schedule.deletedAt()) out.push_back(std::move(schedule));
  }
  co_return out;
}

// Starts from the fleet list, so a vehicle left out there, such as a retired one, brings no due
// schedules either.
base::Future<std::vector<DueFleetSchedule>> FleetMaintenanceService::listDueSchedules() {
  const auto vehicles = co_await FleetVehicleService::instance().listFleet();
  std::vector<DueFleetSchedule> out;
  // Nothing can be due without vehicles, and this spares a query with an empty id list.
  if (vehicles.empty()) co_return out;
  std::vector<base::Json> ids;
  std::map<std::int64_t, const FleetVehiclesRow*> byId;
  for (const auto& vehicle : vehicles) {
    ids.push_back(vehicle.id());
    // Points into vehicles, which must therefore not change or go away before the loop below has
    // copied the rows out.
    byId[vehicle.id()] = &vehicle;
  }
  auto query = SupaLoom::client()->from(kSchedules);
  query.select("*")
      .in("fleet_vehicle_id", ids)
      .eq("is_active", true)
      .order("next_due_odometer", /*ascending=*/true)
      .order("id", /*ascending=*/true);
  const auto rows = co_await query.listAll();
  for (const auto& row : rows) {
    FleetMaintenanceSchedulesRow schedule(row);
    if (schedule.deletedAt()) continue;
    const auto it = byId.find(schedule.fleetVehicleId());
    if (it == byId.end()) continue;
    // Whether it is due is judged against the mileage on the vehicle's row, so a reading that was
    // never recorded there does not count.
    if (!schedule.isDue(it->second->mileage())) continue;
    out.push_back({std::move(schedule), *it->second});
  }
  // Schedules without a due odometer are sorted as kNoDueOdometer. The sort is stable, so equal
  // ones keep the id order of the query.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return a.schedule.nextDueOdometer().value_or(kNoDueOdometer) <
           b.schedule.nextDueOdometer().value_or(kNoDueOdometer);
  });
  co_return out;
}

// Counts the next service from where this one was done, not from where it was due: one due at
// 85000 but done at 84211, with an interval of 5000, is next due at 89211. Without performedAt it
// was done now. An interval that is missing clears its due value.
base::Future<FleetMaintenanceSchedulesRow> FleetMaintenanceService::completeService(
    std::int64_t odometer, std::int64_t scheduleId, std::optional<base::DateTime> performedAt) {
  // Read before the update because the intervals and the vehicle's id come from this row.
  const auto schedule = co_await readSchedule(scheduleId);
  const base::DateTime performed = performedAt ? *performedAt : base::DateTime::nowUtc();
  const auto miles = schedule.intervalMiles();
  auto update = SupaLoom::client()->from(kSchedules);
  update
      .update({{"last_performed_at", performed.toUtc().toIso8601String()},
               {"last_odometer", odometer},
               {"next_due_odometer", miles ? base::Json(odometer + *miles) : base::Json()},
               {"next_due_at", numberOrNull(nextDueDate(schedule.intervalDays(), performed))},
               {"updated_at", nowUtcIso()}})
      .eq("id", scheduleId);
  co_await update.execute();

  auto& vehicles = FleetVehicleService::instance();
  const std::int64_t vehicleId = schedule.fleetVehicleId();
  const auto vehicle = co_await vehicles.getById(vehicleId);
  const auto mileage = vehicle ? vehicle->mileage() : std::nullopt;
  // A service entered late must not turn the vehicle's mileage back: at 84211 a service at 80000
  // leaves it, while one at 85000 raises it. A vehicle with no mileage takes the odometer as its
  // first.
  if (!mileage || odometer >= *mileage) co_await vehicles.updateMileage(vehicleId, odometer);
  // Read again so that the caller gets the row as stored, with the new due values.
  co_return co_await readSchedule(scheduleId);
}

// Sets both marks that the lists look at: is_active is filtered in their queries and deleted_at in
// their loops. The row itself stays, with its last service and due values.
base::Future<void> FleetMaintenanceService::removeSchedule(std::int64_t scheduleId) {
  const std::string now = nowUtcIso();
  auto update = SupaLoom::client()->from(kSchedules);
  update.update({{"is_active", false}, {"deleted_at", now}, {"updated_at", now}})
      .eq("id", scheduleId);
  co_await update.execute();
}

}  // namespace app
