// Starting unplanned work from the screens: the launcher makes a job without a client and opens
// its page with the timer set to start; the one-person field start offers it where editing jobs
// is allowed.
#pragma once

#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

class UnplannedJobLauncher {
 public:
  // True when a job was made and its page was opened and closed again; never fails.
  static base::Future<bool> open(ui::BuildContext& context);
};

class LonaroFieldStart {
 public:
  static bool enabled();
  // The home screen's start action; never fails.
  static base::Future<void> startTimer(ui::BuildContext& context);
};

}  // namespace app
