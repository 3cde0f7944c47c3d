// The running job timer as the rest of the app sees it.
#pragma once

#include <string>

#include "base/future.h"

namespace app {

class ActiveJobTimerService {
 public:
  static ActiveJobTimerService& instance();
  // Loads the persisted timer at start-up. The timer screens and their notifications come with
  // the time-tracking area; until then there is nothing to restore.
  base::Future<void> initialize();
  bool isInitialized() const { return initialized_; }

 private:
  bool initialized_ = false;
};

}  // namespace app
