#include "engine/core/ticker.h"

#include "engine/core/binding.h"

namespace ui {

Ticker::Ticker(Callback onTick) : onTick_(std::move(onTick)) {}

Ticker::~Ticker() {
  stop();
}

void Ticker::start() {
  if (active_) return;
  active_ = true;
  // Counting from now, not from the next frame, keeps fake-clock tests exact.
  startMicros_ = base::Clock::current().monotonicMicros();
  if (auto* b = Binding::maybeInstance()) {
    registration_ = b->registerTicker(this);
    b->scheduleFrame();
  }
}

void Ticker::stop() {
  if (!active_) return;
  active_ = false;
  if (auto* b = Binding::maybeInstance(); b && registration_) b->unregisterTicker(registration_);
  registration_ = 0;
}

void Ticker::tick(std::int64_t frameMicros) {
  if (!active_) return;
  onTick_(base::Duration(frameMicros - startMicros_));
}

}  // namespace ui
