// The client's cars, trucks and equipment, read from the backend.
#pragma once

#include <cstdint>
#include <vector>

#include "app/backend/supabase/database/tables/client_vehicles.h"
#include "base/future.h"

namespace app {

class ClientVehicleService {
 public:
  static ClientVehicleService& instance();

  // The client's vehicles that are not archived: the primary one first, then the most recently
  // changed.
  base::Future<std::vector<ClientVehiclesRow>> listForClient(std::int64_t clientId);

 private:
  ClientVehicleService() = default;
};

}  // namespace app
