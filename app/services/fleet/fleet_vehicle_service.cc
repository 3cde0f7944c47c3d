#include "app/services/fleet/fleet_vehicle_service.h"

#include <stdexcept>

namespace app {

base::Future<std::vector<FleetVehiclesRow>> FleetVehicleService::listFleet(SyncContext ctx) {
  if (!ctx.organizationId)
    throw std::runtime_error("Organization not found. Sign out and back in, then try again.");
  auto query = ctx.client->from("fleet_vehicles");
  query.select("*")
      .eq("organization_id", *ctx.organizationId)
      .order("unit_number", /*ascending=*/true)
      .order("updated_at", /*ascending=*/false);
  base::Json rows = co_await query.list();
  std::vector<FleetVehiclesRow> out;
  for (auto& row : rows) {
    FleetVehiclesRow vehicle(std::move(row));
    if (vehicle.isArchived() || vehicle.status() == "retired") continue;
    out.push_back(std::move(vehicle));
  }
  co_return out;
}

}  // namespace app
