// The next-opening control of job screens. The search for the next open time comes with the
// scheduling screens; until then the control names itself and says it is not available yet.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/future.h"
#include "base/time.h"
#include "engine/core/widget.h"

namespace app {

// One open time found for a job.
struct NextOpening {
  base::DateTime start = base::DateTime::fromMicrosecondsSinceEpoch(0);
  std::int64_t technicianId = 0;
  std::string technicianName;
  bool onCall = false;
};

struct NextOpeningButtonProps {
  ui::Key key;
  std::optional<double> fallbackHours;
  std::function<std::optional<double>()> estimatedHours;
  base::DateTime earliestStart = base::DateTime::fromMicrosecondsSinceEpoch(0);
  std::optional<std::string> jobId;
  // "Use this time"; a failed future shows that the time could not be scheduled.
  std::function<base::Future<void>(NextOpening)> onUse;
};
ui::Widget NextOpeningButton(NextOpeningButtonProps p);

inline constexpr const char* kNextOpeningButtonName = "NextOpeningButton";

}  // namespace app
