/*
 * Feeds a callback the time elapsed since its start, once per frame of one binding. start() notes
 * the clock's time and registers with the binding reached through the shared handle home_, tick()
 * runs with that binding's frames, and stop(), also run by the destructor, takes the registration
 * back. The handle can be absent or point to null, so both levels are checked before use.
 */
#include "engine/core/ticker.h"

#include <unordered_set>

#include "engine/core/animation_jump.h"
#include "engine/core/binding.h"

namespace ui {

namespace {
std::unordered_set<const Binding*>& jumping() {
  static std::unordered_set<const Binding*> bindings;
  return bindings;
}
}  // namespace

void setAnimationsJumpToEnd(const Binding& binding, bool on) {
  if (on)
    jumping().insert(&binding);
  else
    jumping().erase(&binding);
}

bool animationsJumpToEnd(const Binding& binding) {
  return jumping().count(&binding) > 0;
}

Ticker::Ticker(Callback onTick) : onTick_(std::move(onTick)) {
  if (auto* b = Binding::maybeInstance()) home_ = b->handle();
}

Ticker::Ticker(Callback onTick, std::shared_ptr<Binding*> home)
    : onTick_(std::move(onTick)), home_(std::move(home)) {}

Ticker::~Ticker() {
  stop();
}

void Ticker::start() {
  // A second start while active keeps the first start time and registration, so elapsed time does
  // not fall back to zero.
  if (active_) return;
  active_ = true;
  // Counting from now, not from the next frame, keeps fake-clock tests exact.
  startMicros_ = base::Clock::current().monotonicMicros();
  if (!home_)
    if (auto* b = Binding::maybeInstance()) home_ = b->handle();
  if (Binding* b = home_ ? *home_ : nullptr) {
    registration_ = b->registerTicker(this);
    b->scheduleFrame();
  }
}

void Ticker::stop() {
  if (!active_) return;
  active_ = false;
  // A registration_ of 0 means start() found no binding to register with.
  if (Binding* b = home_ ? *home_ : nullptr; b && registration_) b->unregisterTicker(registration_);
  registration_ = 0;
}

void Ticker::tick(std::int64_t frameMicros) {
  if (!active_) return;
  // Far past any animation's end; a repeating one starts again with the next frame.
  if (Binding* b = home_ ? *home_ : nullptr; b && animationsJumpToEnd(*b)) {
    onTick_(std::chrono::hours(1));
    return;
  }
  // A start at 1,000,000 and a frame at 1,016,000 report 16,000.
  onTick_(base::Duration(frameMicros - startMicros_));
}

}  // namespace ui
