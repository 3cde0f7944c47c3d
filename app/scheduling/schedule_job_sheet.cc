#include "app/scheduling/schedule_job_sheet.h"

namespace app {

base::Future<bool> showScheduleJobSheet(ui::BuildContext&, DispatchBoardEntry,
                                        std::vector<TechniciansRow>, TechnicianLeaveIndex,
                                        SchedulingService*) {
  co_return false;
}

}  // namespace app
