#include "app/services/fleet/tool_tracking_service.h"

namespace app {

base::Future<std::vector<base::Json>> ToolTrackingService::listTools(SyncContext ctx) {
  std::vector<base::Json> out;
  if (!ctx.organizationId) co_return out;
  auto query = ctx.client->from("tool_assets");
  query.select("*, storage_locations(name, location_type)")
      .eq("organization_id", *ctx.organizationId)
      .order("name");
  base::Json rows = co_await query.list();
  for (auto& row : rows) out.push_back(std::move(row));
  co_return out;
}

}  // namespace app
