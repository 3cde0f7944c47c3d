// The client's cars, trucks and equipment, read from and written to the backend.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/client_vehicles.h"
#include "app/backend/supabase/database/tables/jobs.h"
#include "base/future.h"

namespace app {

class ClientVehicleService {
 public:
  static ClientVehicleService& instance();

  static constexpr const char* kNoOrganization =
      "Organization not found. Sign out and back in, then try again.";

  // The client's vehicles that are not archived: the primary one first, then the most recently
  // changed.
  base::Future<std::vector<ClientVehiclesRow>> listForClient(std::int64_t clientId);

  // None when absent or archived.
  base::Future<std::optional<ClientVehiclesRow>> getById(std::int64_t vehicleId);

  struct VehicleFields {
    std::optional<std::int64_t> year, mileage;
    std::optional<std::string> make, model, trim, color, vin, licensePlate, nickname, notes;
  };
  // The saved row. A primary save clears the client's other primaries in the same transaction.
  base::Future<ClientVehiclesRow> saveVehicle(std::int64_t clientId,
                                              std::optional<std::int64_t> vehicleId,
                                              VehicleFields fields, bool isPrimary);

  // The row stays, and so do the jobs that point at it.
  base::Future<void> archiveVehicle(std::int64_t vehicleId);

  // Jobs whose client_vehicle_id is the vehicle, latest scheduled first.
  base::Future<std::vector<JobsRow>> listWorkHistory(std::int64_t vehicleId);

 private:
  ClientVehicleService() = default;
};

}  // namespace app
