// The organization's fleet vehicles and trailers as the other areas read them.
#pragma once

#include <vector>

#include "app/backend/supabase/database/tables/all_tables.h"
#include "app/services/sync/sync_context.h"
#include "base/future.h"

namespace app {

class FleetVehicleService {
 public:
  // The organization's vehicles by unit number (none last), newest change first, without archived
  // or retired ones. Fails without an organization.
  static base::Future<std::vector<FleetVehiclesRow>> listFleet(SyncContext ctx);
};

}  // namespace app
