// The job page's "Tow check": the truck and trailer from the company's fleet, the weight the job
// will tow, and at once whether the truck is rated for it; saved as the job's tow plan.
#pragma once

#include <optional>
#include <string>

#include "engine/core/key.h"
#include "engine/core/widget.h"

namespace app {

// Keys: "job-tow-truck", "job-tow-trailer", "job-tow-weight", "job-tow-verdict", "job-tow-save",
// "job-tow-error", "job-tow-no-trailer".
struct JobTowCheckCardProps {
  ui::Key key;
  std::string jobId;  // as the job page holds it; empty when it has none
  bool readOnly = false;
};
ui::Widget JobTowCheckCard(JobTowCheckCardProps p);

// The typed weight: trimmed, a whole number with or without thousands commas ("7,500"), or none.
std::optional<std::int64_t> towWeightOf(const std::string& text);

}  // namespace app
