// The sheet that sets one job's date, start time and technician.
#pragma once

#include <vector>

#include "app/backend/supabase/database/tables/technicians.h"
#include "app/services/scheduling/dispatch_board_entry.h"
#include "app/services/scheduling/technician_leave_index.h"
#include "base/future.h"
#include "engine/core/element.h"

namespace app {

class SchedulingService;

// Opens the sheet (at most 92 % of the window's height) starting from the entry's start and
// technician, offering the technicians in the order given, with leave badges from the index.
// True once a schedule was saved; false when the sheet was dismissed. `service`: the app's own
// when none.
base::Future<bool> showScheduleJobSheet(ui::BuildContext& context, DispatchBoardEntry entry,
                                        std::vector<TechniciansRow> technicians,
                                        TechnicianLeaveIndex leave = {},
                                        SchedulingService* service = nullptr);

}  // namespace app
