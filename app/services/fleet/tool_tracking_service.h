// The company's registered tools as the other areas read them.
#pragma once

#include <vector>

#include "app/services/sync/sync_context.h"
#include "base/future.h"
#include "base/json.h"

namespace app {

class ToolTrackingService {
 public:
  // The organization's tool_assets rows, each with its place under "storage_locations" (name and
  // location_type, or null), by name descending with unnamed ones last. Empty without an
  // organization; failures reach the caller.
  static base::Future<std::vector<base::Json>> listTools(SyncContext ctx);
};

}  // namespace app
