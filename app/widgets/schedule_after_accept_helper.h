// After an estimate became a job: asks whether to schedule it now and, if so, opens the schedule
// sheet for it at the next whole hour.
#pragma once

#include <functional>
#include <vector>

#include "app/backend/supabase/database/tables/technicians.h"
#include "app/models/estimate_job_conversion.h"
#include "base/future.h"
#include "engine/core/element.h"

namespace app {

class SchedulingService;

// What the prompt works with; an empty member stands for the app's own.
struct SchedulePromptHooks {
  // Brings the organization's jobs onto the device (the app's pull on its sync context).
  std::function<base::Future<void>()> pullJobs;
  // The organization's active technicians (SchedulingService's).
  std::function<base::Future<std::vector<TechniciansRow>>()> activeTechnicians;
  // The service the schedule sheet saves through.
  SchedulingService* scheduling = nullptr;
};

// Completes when the question is answered and, after "Schedule", once the sheet has closed. A
// failing pull is ignored; with the backend out of reach the sheet opens without technicians.
// Other errors of the technicians query or the sheet reach the caller.
base::Future<void> promptScheduleAcceptedJob(ui::BuildContext& context,
                                             EstimateJobConversion conversion,
                                             SchedulePromptHooks hooks = {});

}  // namespace app
