// The jobs page's header: its title and, for users who may edit jobs, "Start Job" and "Add Job".
#pragma once

#include <functional>

#include "engine/core/key.h"
#include "engine/core/widget.h"

namespace app {

struct JobsPageActionsProps {
  ui::Key key;
  bool showActions = false;
  std::function<void()> onStartJob;
  std::function<void()> onAddJob;
};

// From 560 logical pixels of width on, title and buttons share one row; below that the buttons
// wrap under the title. The buttons are keyed "jobs-start-job" and "jobs-add-job".
ui::Widget JobsPageActions(JobsPageActionsProps p);

inline constexpr double kJobsHeaderOneRowWidth = 560;

}  // namespace app
