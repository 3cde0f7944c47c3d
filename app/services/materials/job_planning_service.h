// Whether a job's materials will be there in time: the verdict lands on the job's backend row,
// where scheduling, dispatch and stock availability read it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/future.h"
#include "base/time.h"

namespace app {

// Marks that an analysis finished; it carries nothing.
struct JobPlanningResult {};

class JobPlanningService {
 public:
  static JobPlanningService& instance();

  // Reads the job's material lines, the parts' lead times and backend stock, and writes
  // planning_status ("unknown", "waiting_parts", "ready" or "at_risk") and materials_ready_by to
  // the backend job. Failures reach the caller; a failed write leaves the job as it was.
  base::Future<JobPlanningResult> analyzeJob(std::string localJobId,
                                             std::optional<base::DateTime> scheduledDate,
                                             std::int64_t supabaseJobId);
};

}  // namespace app
