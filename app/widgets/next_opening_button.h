// The next-opening control of job screens. The search for the next open time comes with the
// scheduling screens; until then the control names itself and says it is not available yet.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/schedule/next_opening.h"
#include "app/services/resources/assigned_resource.h"
#include "base/future.h"
#include "base/time.h"
#include "engine/core/widget.h"

namespace app {

struct NextOpeningButtonProps {
  ui::Key key;
  // What the job needs: the list itself, or a loader of the job's assigned resources.
  std::vector<AssignedResource> resources;
  std::function<base::Future<std::vector<AssignedResource>>()> loadResources;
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
