// Counts elapsed time on the current clock, with start, stop and reset.
#pragma once

#include <cstdint>

#include "base/clock.h"

namespace app {

class Stopwatch {
 public:
  void start();
  void stop();
  void reset();
  // Stops counting for good; later starts are ignored.
  void dispose();

  bool isRunning() const { return running_; }
  bool isDisposed() const { return disposed_; }
  base::Duration elapsed() const;

 private:
  bool running_ = false;
  bool disposed_ = false;
  std::int64_t startedAt_ = 0;
  base::Duration accumulated_{0};
};

}  // namespace app
