#pragma once

#include "backend/server/core/schedule.h"
#include "backend/server/core/settings.h"

namespace backend::functions {

// The catalog sources' due runs, every 15 minutes: the same tick as the function's
// {"scheduled": true} call.
ScheduledTask showCatalogSyncTick(const Settings& settings);

}  // namespace backend::functions
