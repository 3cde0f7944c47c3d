/*
 * Shows the queue result's message through the messenger found from the context, and adds a
 * lasting bar with a Review action only when the e-mail was not sent.
 */
#include "app/services/plan/plan_queue_snack_bar.h"

#include "base/future.h"
#include "engine/router/router.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app {

void showPlanQueueSnackBar(ui::BuildContext& context, const PlanQueueResult& result) {
  ui::SnackBarProps bar{.content = ui::Text(result.message)};
  // A sent result skips this block, so its bar has no action and keeps the default props.
  if (!result.sent) {
    // The router outlives the screen that showed the bar.
    bar.action = ui::SnackBarAction{"Review", [router = &ui::Router::of(context)] {
                                      (void)router->push("/baltrune-plan?tab=confirm");
                                    }};
    bar.persist = true;
    bar.showCloseIcon = true;
  }
  base::unawaited(ui::ScaffoldMessenger::of(context).showSnackBar(ui::SnackBar(std::move(bar))));
}

}  // namespace app
