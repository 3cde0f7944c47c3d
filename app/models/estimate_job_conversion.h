// The job an estimate is linked to or was turned into: its backend row, business id and title.
#pragma once

#include <cstdint>
#include <string>

namespace app {

struct EstimateJobConversion {
  std::int64_t jobRowId = 0;  // `jobs.id`
  std::string jobId;          // `jobs.job_id`
  std::string jobTitle;

  bool operator==(const EstimateJobConversion&) const = default;
};

}  // namespace app
