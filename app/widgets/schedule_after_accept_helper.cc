#include "app/widgets/schedule_after_accept_helper.h"

namespace app {

base::Future<void> promptScheduleAcceptedJob(ui::BuildContext&, EstimateJobConversion,
                                             SchedulePromptHooks) {
  co_return;
}

}  // namespace app
