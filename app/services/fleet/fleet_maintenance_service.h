// The recurring services of the fleet's vehicles: the plans that fit a vehicle, schedules made
// from a plan or a custom interval, what is due across the fleet, completing and removing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/all_tables.h"
#include "base/future.h"
#include "base/time.h"

namespace app {

struct DueFleetSchedule {
  FleetMaintenanceSchedulesRow schedule;
  FleetVehiclesRow vehicle;
};

class FleetMaintenanceService {
 public:
  static FleetMaintenanceService& instance();

  // Shared plans and the organization's own, in their list order; with a make or model, only
  // those meant for it or for any vehicle.
  base::Future<std::vector<FleetMaintenanceTemplatesRow>> listTemplates(
      std::optional<std::string> make, std::optional<std::string> model);
  base::Future<FleetMaintenanceSchedulesRow> assignTemplate(
      std::int64_t vehicleId, std::optional<std::int64_t> currentMileage,
      base::DateTime lastPerformedAt, const FleetMaintenanceTemplatesRow& templateRow);
  // Counted from today's local date and the current mileage.
  base::Future<FleetMaintenanceSchedulesRow> assignCustom(
      std::int64_t vehicleId, std::optional<std::int64_t> intervalDays,
      std::optional<std::int64_t> intervalMiles, std::optional<std::int64_t> currentMileage,
      std::string title);
  base::Future<std::vector<FleetMaintenanceSchedulesRow>> listSchedulesForVehicle(
      std::int64_t vehicleId);
  // Every due schedule of the listed vehicles with its vehicle, soonest odometer first, those
  // without one last. One read of all the vehicles' schedules.
  base::Future<std::vector<DueFleetSchedule>> listDueSchedules();
  // Rolls the schedule forward from the odometer and the performed moment (now when absent) and
  // raises the vehicle's mileage unless the odometer is lower. Fails with "Schedule not found".
  base::Future<FleetMaintenanceSchedulesRow> completeService(
      std::int64_t odometer, std::int64_t scheduleId,
      std::optional<base::DateTime> performedAt = std::nullopt);
  base::Future<void> removeSchedule(std::int64_t scheduleId);

  // The next due odometer: from the odometer (0 when unknown) by the interval; none without one.
  static std::optional<std::int64_t> nextDueOdometer(std::optional<std::int64_t> intervalMiles,
                                                     std::optional<std::int64_t> odometer);
  // The local calendar date of the moment plus the days, "YYYY-MM-DD"; none without an interval.
  static std::optional<std::string> nextDueDate(std::optional<std::int64_t> intervalDays,
                                                const base::DateTime& from);
  // The moment's local calendar date, "YYYY-MM-DD".
  static std::string localDate(const base::DateTime& moment);
  // Whether a plan meant for appliesMake/appliesModel fits the wanted make and model.
  static bool templateFits(const std::optional<std::string>& appliesMake,
                           const std::optional<std::string>& appliesModel,
                           const std::optional<std::string>& make,
                           const std::optional<std::string>& model);

  static constexpr std::int64_t kNoDueOdometer = 1073741824;

 private:
  FleetMaintenanceService() = default;
};

}  // namespace app
