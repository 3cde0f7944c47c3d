// Time sources and timers. Every timer reads base::Clock, so tests can swap in a FakeClock and
// run a 30-second flush in microseconds.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace base {

using Duration = std::chrono::microseconds;
using namespace std::chrono_literals;

class Clock {
 public:
  using TimerId = std::uint64_t;
  virtual ~Clock() = default;

  // Microseconds on a monotonic scale (timers) and since the Unix epoch in UTC (wall time).
  virtual std::int64_t monotonicMicros() = 0;
  virtual std::int64_t utcMicros() = 0;
  // Microseconds since boot, counting time spent suspended; never jumps. A wall clock that moves
  // unlike this scale was set.
  virtual std::int64_t bootMicros() = 0;

  // Calls fire once at or after the monotonic time `due`. Returns an id for cancel().
  virtual TimerId schedule(std::int64_t dueMonotonicMicros, std::function<void()> fire) = 0;
  virtual void cancel(TimerId id) = 0;

  // The clock in force: the real one unless a FakeClock is installed.
  static Clock& current();
};

// Tells when the wall clock was set: between two looks, how far wall time moved beyond (or short
// of) the boot scale. Anchors kept as wall times move by that much to keep their true distance.
class WallClockWatch {
 public:
  WallClockWatch() { reset(); }
  // Takes the clocks as they are now as the next look's baseline.
  void reset();
  // The wall clock's jump since the last look when over `threshold`, else 0; the look is the new
  // baseline either way.
  std::int64_t takeShiftMicros(Duration threshold = std::chrono::seconds(1));

 private:
  std::int64_t wallUs_ = 0;
  std::int64_t bootUs_ = 0;
};

// A clock that only moves when told to. Installing one (constructor) replaces the real clock until it
// is destroyed.
class FakeClock : public Clock {
 public:
  explicit FakeClock(std::int64_t startUtcMicros = 1'767'225'600'000'000);  // 2026-01-01T00:00:00Z
  ~FakeClock() override;
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  static FakeClock* installed();

  std::int64_t monotonicMicros() override { return mono_; }
  std::int64_t utcMicros() override { return utcStart_ + mono_; }
  std::int64_t bootMicros() override { return mono_ + suspended_; }
  TimerId schedule(std::int64_t dueMonotonicMicros, std::function<void()> fire) override;
  void cancel(TimerId id) override;

  // Moves time forward by d, firing every timer that falls due on the way, in due order, each with
  // the clock set to its due time. Timers scheduled by callbacks fire too if they fall in the window.
  void advance(Duration d);
  // Jumps to the next pending timer and fires it (and any due at the same moment). False if none.
  bool advanceToNext();
  bool hasPendingTimers() const { return !timers_.empty(); }
  std::size_t pendingTimerCount() const { return timers_.size(); }
  // Sets the wall clock without moving monotonic time (no timer fires).
  void setUtcMicros(std::int64_t utc) { utcStart_ = utc - mono_; }
  // A suspend of length d: wall and boot time move on, monotonic time and timers stand still.
  void suspend(Duration d) {
    suspended_ += d.count();
    utcStart_ += d.count();
  }

 private:
  bool fireNextUntil(std::int64_t limit);

  std::int64_t mono_ = 0;
  std::int64_t suspended_ = 0;
  std::int64_t utcStart_;
  TimerId nextId_ = 1;
  struct Key {
    std::int64_t due;
    TimerId id;
    bool operator<(const Key& o) const { return due != o.due ? due < o.due : id < o.id; }
  };
  std::map<Key, std::function<void()>> timers_;
  std::map<TimerId, std::int64_t> dueById_;
  Clock* previous_;
};

// A one-shot or periodic timer. Move-only; destroying it cancels it.
class Timer {
 public:
  Timer() = default;
  ~Timer() { cancel(); }
  Timer(Timer&& other) noexcept : impl_(std::move(other.impl_)) {}
  Timer& operator=(Timer&& other) noexcept {
    if (this != &other) {
      cancel();
      impl_ = std::move(other.impl_);
    }
    return *this;
  }

  static Timer oneShot(Duration delay, std::function<void()> fn);
  static Timer periodic(Duration period, std::function<void()> fn);

  void cancel();
  bool isActive() const;
  int tick() const;  // how many times it has fired

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace base
