// The organization's fleet vehicles and trailers: listing, reading, saving the vehicle form and
// recording meter readings. Also holds the one rule by which the fleet services find the
// organization.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/all_tables.h"
#include "app/services/sync/sync_context.h"
#include "base/future.h"

namespace app {

// What the vehicle form saves; every field may be left empty.
struct FleetVehicleFields {
  std::optional<std::int64_t> vehicleId;  // none: a new vehicle
  std::optional<std::string> assetKind;
  std::optional<std::int64_t> year;
  std::optional<std::string> make, model, trim, color, vin, licensePlate, nickname, unitNumber,
      notes;
  std::optional<std::int64_t> mileage;
  std::optional<double> engineHours;
  std::optional<std::int64_t> gvwrLbs, gcwrLbs, maxTrailerLbs, maxTongueLbs, curbWeightLbs,
      tongueWeightLbs;
  std::optional<bool> meterReminderEnabled;
  std::optional<std::string> meterReminderCadence;
  std::optional<bool> meterReminderMileage, meterReminderEngineHours;
};

class FleetVehicleService {
 public:
  static FleetVehicleService& instance();

  static constexpr const char* kNoOrganization =
      "Organization not found. Sign out and back in, then try again.";

  // The current organization, after one refresh of the auth service's context when there is
  // none; fails with kNoOrganization.
  static base::Future<std::string> _requireOrgId();

  // The organization's vehicles by unit number (none last), newest change first, without archived
  // or retired ones.
  base::Future<std::vector<FleetVehiclesRow>> listFleet();
  // The same through another device's client and organization; the organization rule applies
  // when the context has none.
  static base::Future<std::vector<FleetVehiclesRow>> listFleet(SyncContext ctx);

  // None when the row is not visible or archived.
  base::Future<std::optional<FleetVehiclesRow>> getById(std::int64_t id);
  // A new vehicle is inserted as "active"; an existing one gets the form's columns only, so a
  // status or driver set elsewhere stays. Fails when the saved row cannot be read back.
  base::Future<FleetVehiclesRow> saveVehicle(FleetVehicleFields fields);
  // Stamps the reading time (also without values) and gives the vehicle read back; fails when it
  // is archived or gone.
  base::Future<FleetVehiclesRow> recordMeterReading(std::int64_t vehicleId,
                                                    std::optional<std::int64_t> mileage,
                                                    std::optional<double> engineHours);
  base::Future<void> markMeterPromptShown(std::int64_t vehicleId);
  base::Future<FleetVehiclesRow> updateMileage(std::int64_t vehicleId, std::int64_t mileage);

  static std::optional<std::string> _blankToNull(const std::optional<std::string>& text);

 private:
  FleetVehicleService() = default;
  base::Future<FleetVehiclesRow> readBack(std::int64_t vehicleId);
};

}  // namespace app
