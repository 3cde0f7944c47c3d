// The snack bar that tells the user what the plan queue did with an e-mail.
#pragma once

#include "app/services/plan/plan_confirmation_service.h"
#include "engine/core/element.h"

namespace app {

// The result's message; when it waits on the Confirm tab the bar stays until dismissed and offers
// "Review", which opens that tab.
void showPlanQueueSnackBar(ui::BuildContext& context, const PlanQueueResult& result);

}  // namespace app
