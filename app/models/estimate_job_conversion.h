// The job an estimate is linked to or was turned into: its backend row, business id and title,
// and what a conversion could not copy.
#pragma once

#include <cstdint>
#include <string>

namespace app {

struct EstimateJobConversion {
  std::int64_t jobRowId = 0;  // `jobs.id`
  std::string jobId;          // `jobs.job_id`
  std::string jobTitle;
  // Part lines a conversion could not copy because their part is gone from the catalog.
  int skippedPartLines = 0;

  bool operator==(const EstimateJobConversion&) const = default;
};

}  // namespace app
