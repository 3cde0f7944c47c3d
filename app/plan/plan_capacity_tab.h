// The plan hub's Capacity tab: a horizon slider, the four priced scenarios and the button that
// queues the recommendation.
#pragma once

#include <functional>

#include "engine/core/widget.h"

namespace app {

// `onQueued` runs after a queued recommendation's snack bar is shown.
ui::Widget PlanCapacityTab(std::function<void()> onQueued);

// Keys: "plan-capacity-loading", "plan-capacity-headline", "plan-capacity-recommended",
// "plan-capacity-weeks", "plan-capacity-queue", per lever name "plan-scenario-overtime".

}  // namespace app
