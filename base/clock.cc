/*
 * Runs timers either on the GLib main loop or on a fake clock that tests move by hand. A Timer
 * takes the clock in force when it is created and hands it a callback holding a weak pointer to
 * the timer's state; that state re-arms itself if periodic. The installed fake clock is kept in
 * process-wide slots without locking. WallClockWatch compares wall time with boot time on the same
 * current clock.
 */
#include "base/clock.h"

#include "base/run_loop.h"

#include <glib.h>
#include <time.h>

#include <stdexcept>
#include <unordered_map>

namespace base {
namespace {

class RealClock : public Clock {
 public:
  std::int64_t monotonicMicros() override { return g_get_monotonic_time(); }
  std::int64_t utcMicros() override { return g_get_real_time(); }
  std::int64_t bootMicros() override {
    timespec ts{};
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) return g_get_monotonic_time();
    return std::int64_t{ts.tv_sec} * 1'000'000 + ts.tv_nsec / 1000;
  }

  TimerId schedule(std::int64_t due, std::function<void()> fire) override {
    std::int64_t wait = due - monotonicMicros();
    // Rounds up to whole milliseconds, as rounding down could fire before the due time: 1500
    // microseconds wait 2 ms, not 1.
    guint ms = wait <= 0 ? 0 : static_cast<guint>((wait + 999) / 1000);
    TimerId id = nextId_++;
    auto* data = new Pending{this, id, std::move(fire)};
    // GLib owns the Pending from here and deletes it through the last argument, both after firing
    // and on removal.
    guint source = g_timeout_add_full(G_PRIORITY_DEFAULT, ms, &RealClock::onFire, data,
                                      [](gpointer p) { delete static_cast<Pending*>(p); });
    sources_[id] = source;
    return id;
  }

  void cancel(TimerId id) override {
    auto it = sources_.find(id);
    if (it == sources_.end()) return;
    guint source = it->second;
    // Erased before the source is removed: removal destroys the callback, and destructors of what
    // it captured may cancel timers and change this map.
    sources_.erase(it);
    g_source_remove(source);
  }

 private:
  struct Pending {
    RealClock* clock;
    TimerId id;
    std::function<void()> fire;
  };
  static gboolean onFire(gpointer p) {
    auto* pending = static_cast<Pending*>(p);
    // The id is dropped before the callback runs, so cancelling it from inside finds nothing to
    // remove.
    pending->clock->sources_.erase(pending->id);
    auto fire = std::move(pending->fire);
    fire();
    return G_SOURCE_REMOVE;
  }

  TimerId nextId_ = 1;
  std::unordered_map<TimerId, guint> sources_;
};

RealClock& realClock() {
  static RealClock* clock = new RealClock();  // lives to the end of the process
  return *clock;
}

Clock*& currentSlot() {
  static Clock* current = nullptr;
  return current;
}

FakeClock*& fakeSlot() {
  static FakeClock* fake = nullptr;
  return fake;
}

}  // namespace

Clock& Clock::current() {
  Clock* c = currentSlot();
  return c ? *c : realClock();
}

// Fake clocks may nest, each remembering the one it replaced, so they must be destroyed in reverse
// order of creation.
FakeClock::FakeClock(std::int64_t startUtcMicros)
    : utcStart_(startUtcMicros), previous_(currentSlot()) {
  currentSlot() = this;
  fakeSlot() = this;
}

FakeClock::~FakeClock() {
  currentSlot() = previous_;
  fakeSlot() = dynamic_cast<FakeClock*>(previous_);
  // Callbacks may own objects whose destructors cancel timers: clear outside the map.
  auto timers = std::move(timers_);
  timers_.clear();
  // The callbacks die when the local map goes out of scope; a cancel reaching this clock then
  // finds no id.
  dueById_.clear();
}

FakeClock* FakeClock::installed() {
  return fakeSlot();
}

Clock::TimerId FakeClock::schedule(std::int64_t due, std::function<void()> fire) {
  // A past due time becomes now, otherwise firing it would move the clock backwards.
  if (due < mono_) due = mono_;
  TimerId id = nextId_++;
  timers_.emplace(Key{due, id}, std::move(fire));
  dueById_[id] = due;
  return id;
}

void FakeClock::cancel(TimerId id) {
  auto it = dueById_.find(id);
  if (it == dueById_.end()) return;
  timers_.erase(Key{it->second, id});
  dueById_.erase(it);
}

// Fires at most one timer, the earliest; those due at the same moment go in the order they were
// scheduled.
bool FakeClock::fireNextUntil(std::int64_t limit) {
  // Work on other threads takes no fake time: its results land before time moves on.
  settleBackgroundWork();
  if (timers_.empty()) return false;
  auto it = timers_.begin();
  if (it->first.due > limit) return false;
  mono_ = it->first.due;
  // Taken out of both maps before the call, since the callback may schedule or cancel timers
  // itself.
  auto fire = std::move(it->second);
  dueById_.erase(it->first.id);
  timers_.erase(it);
  fire();
  return true;
}

void FakeClock::advance(Duration d) {
  if (d.count() < 0) throw std::invalid_argument("FakeClock::advance: negative duration");
  const std::int64_t target = mono_ + d.count();
  // The map is looked at afresh on each turn, so re-armed timers count: advancing by 10 with a
  // period of 4 fires at 4 and 8, then stops at 10.
  while (fireNextUntil(target)) {
  }
  mono_ = target;
}

bool FakeClock::advanceToNext() {
  if (timers_.empty()) return false;
  // Read once as a fixed limit: a zero-delay timer set by a callback fires in the same jump, a
  // later one waits.
  const std::int64_t due = timers_.begin()->first.due;
  while (fireNextUntil(due)) {
  }
  return true;
}

// State shared between the handle and a running callback. The clock gets only a weak pointer, so a
// pending schedule doesn't keep a dropped timer alive.
struct Timer::Impl : std::enable_shared_from_this<Timer::Impl> {
  Clock* clock = nullptr;
  Clock::TimerId id = 0;
  bool active = false;
  bool periodic = false;
  std::int64_t period = 0;
  std::int64_t due = 0;
  int ticks = 0;
  std::function<void()> fn;

  void arm() {
    std::weak_ptr<Impl> weak = shared_from_this();
    id = clock->schedule(due, [weak] {
      if (auto self = weak.lock()) self->fire();
    });
  }
  void fire() {
    if (!active) return;
    ++ticks;
    auto keepAlive = shared_from_this();
    if (periodic) {
      // Counts from the previous due time, not from now, so lateness doesn't add up: with a period
      // of 100, a tick due at 100 but run at 130 is followed by one due at 200. Arming before the
      // callback lets the callback cancel that next tick.
      due += period;
      arm();
    } else {
      active = false;
    }
    // The callback may cancel or destroy the Timer handle; keepAlive holds the state meanwhile.
    auto call = fn;
    call();
  }
};

Timer Timer::oneShot(Duration delay, std::function<void()> fn) {
  Timer t;
  t.impl_ = std::make_shared<Impl>();
  auto& impl = *t.impl_;
  impl.clock = &Clock::current();
  impl.active = true;
  impl.due = impl.clock->monotonicMicros() + std::max<std::int64_t>(0, delay.count());
  impl.fn = std::move(fn);
  impl.arm();
  return t;
}

Timer Timer::periodic(Duration period, std::function<void()> fn) {
  // A zero period would re-arm at the same moment, and advancing a fake clock would never end.
  if (period.count() <= 0) throw std::invalid_argument("Timer::periodic: period must be positive");
  Timer t;
  t.impl_ = std::make_shared<Impl>();
  auto& impl = *t.impl_;
  impl.clock = &Clock::current();
  impl.active = true;
  impl.periodic = true;
  impl.period = period.count();
  impl.due = impl.clock->monotonicMicros() + impl.period;
  impl.fn = std::move(fn);
  impl.arm();
  return t;
}

void Timer::cancel() {
  if (!impl_ || !impl_->active) return;
  // Cleared even when the clock below is no longer ours; fire() checks it and does nothing.
  impl_->active = false;
  // The clock may have been replaced since (a test's fake clock destroyed): only cancel on our own.
  if (&Clock::current() == impl_->clock) impl_->clock->cancel(impl_->id);
}

bool Timer::isActive() const {
  return impl_ && impl_->active;
}
int Timer::tick() const {
  return impl_ ? impl_->ticks : 0;
}

void WallClockWatch::reset() {
  auto& clock = Clock::current();
  wallUs_ = clock.utcMicros();
  bootUs_ = clock.bootMicros();
}

std::int64_t WallClockWatch::takeShiftMicros(Duration threshold) {
  auto& clock = Clock::current();
  const std::int64_t wall = clock.utcMicros(), boot = clock.bootMicros();
  // If wall time moved 65 s while boot time moved 5 s, the shift is 60 s. A suspend moves both and
  // cancels out.
  const std::int64_t shift = (wall - wallUs_) - (boot - bootUs_);
  wallUs_ = wall;
  bootUs_ = boot;
  // A shift within the threshold is dropped, not carried over, as the baseline has already moved.
  return shift > threshold.count() || -shift > threshold.count() ? shift : 0;
}

}  // namespace base
