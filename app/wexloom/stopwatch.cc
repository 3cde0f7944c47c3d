/*
 * Keeps a stored total and, while running, adds the monotonic time since the last start, so
 * elapsed() can be read without stopping.
 */
#include "app/wexloom/stopwatch.h"

#include "app/wexloom/wexloom_model.h"

namespace app {

void Stopwatch::start() {
  if (running_ || disposed_) return;
  running_ = true;
  startedAt_ = base::Clock::current().monotonicMicros();
}

void Stopwatch::stop() {
  if (!running_) return;
  accumulated_ += base::Duration(base::Clock::current().monotonicMicros() - startedAt_);
  running_ = false;
}

void Stopwatch::reset() {
  accumulated_ = base::Duration(0);
  // A running watch goes on from zero; without a new start point the old span would return.
  if (running_) startedAt_ = base::Clock::current().monotonicMicros();
}

void Stopwatch::dispose() {
  stop();
  disposed_ = true;
}

base::Duration Stopwatch::elapsed() const {
  if (!running_) return accumulated_;
  return accumulated_ + base::Duration(base::Clock::current().monotonicMicros() - startedAt_);
}

void WexloomTimerController::dispose() {
  timer_.dispose();
  disposed_ = true;
}

}  // namespace app
