// The day's routes on the dispatch board: each technician's geocoded jobs (and the unassigned
// ones among themselves) put into a nearest-next order and laid out back to back from the
// earliest start. Only the jobs whose start moves by 5 minutes or more are to be written.
#pragma once

#include <optional>
#include <vector>

#include "app/dispatch/dispatch_board_list.h"
#include "app/services/location/location_tracking_service.h"
#include "app/services/scheduling/dispatch_board_entry.h"
#include "base/time.h"

namespace app {

struct DispatchRouteMove {
  DispatchBoardEntry entry;
  base::DateTime start;
};

// The minutes a stop takes: its hours (1.5 without an estimate) rounded to the minute, a half
// minute up, held between 30 and 240.
int dispatchRouteStopMinutes(std::optional<double> estimatedHours);

// The writes that order the sections' routes, section by section in their order. A section starts
// from its earliest job's technician's shared position when one matches, else at that job.
std::vector<DispatchRouteMove> planDispatchRoutes(const std::vector<DispatchListSection>& sections,
                                                  const std::vector<TechLocationPin>& pins);

}  // namespace app
