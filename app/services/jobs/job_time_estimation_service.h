// A job's estimated hours, the time its timer sessions add up to, and an estimate learned from
// similar earlier jobs, all read from the device's database. Writes nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/future.h"

namespace app {

class JobTimeEstimationService {
 public:
  static JobTimeEstimationService& instance();

  // The job's `estimated_hours`; none without the job or a readable value.
  base::Future<std::optional<double>> getEstimatedHours(std::string localJobId);
  // The sum of the job's session durations in milliseconds; none without sessions.
  base::Future<std::optional<std::int64_t>> getActualDurationMs(std::string localJobId);
  // The mean length of one session (above 0) of the other jobs whose title contains `title`, in
  // hours; none when there is no such session.
  base::Future<std::optional<double>> getSuggestedHoursFromHistory(std::string localJobId,
                                                                   std::string title);
};

}  // namespace app
