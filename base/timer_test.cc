/*
 * Checks timers, the debouncer and the clock's time scales. Nearly all tests create a FakeClock
 * first, which then serves as the current clock, and callbacks run inside advance(), so minutes
 * pass without waiting. Timer and Debouncer objects own their pending calls: destroying or
 * replacing one drops what it had scheduled.
 */
#include <gtest/gtest.h>

#include "base/async.h"
#include "base/clock.h"
#include "base/debouncer.h"
#include "base/time.h"

namespace base {
namespace {

TEST(TimerTest, PeriodicFiresOnSchedule_AndNeverAfterCancel) {
  FakeClock clock;
  std::vector<std::int64_t> firedAt;
  // Recording the clock from inside the callback shows that advance() stops at every due time
  // instead of jumping to the end, which would record 120 four times.
  Timer t = Timer::periodic(30s, [&] { firedAt.push_back(clock.monotonicMicros() / 1'000'000); });
  clock.advance(2min);
  EXPECT_EQ(firedAt, (std::vector<std::int64_t>{30, 60, 90, 120}));
  EXPECT_EQ(t.tick(), 4);
  t.cancel();
  clock.advance(5min);
  EXPECT_EQ(firedAt.size(), 4u);
  EXPECT_FALSE(t.isActive());
}

TEST(TimerTest, OneShotFiresOnceInDueOrderAndDestructionCancels) {
  FakeClock clock;
  std::vector<std::string> order;
  // Created before the shorter timer, so the expected order can only come from due times.
  Timer late = Timer::oneShot(2s, [&] { order.push_back("2s"); });
  Timer early = Timer::oneShot(1s, [&] { order.push_back("1s"); });
  {
    // Destroyed at the end of the block, before the clock moves, so it never fires.
    Timer dropped = Timer::oneShot(500ms, [&] { order.push_back("dropped"); });
  }
  clock.advance(10s);
  EXPECT_EQ(order, (std::vector<std::string>{"1s", "2s"}));
  EXPECT_FALSE(early.isActive());
}

TEST(TimerTest, CallbackMayCancelItselfOrScheduleMoreWithinTheWindow) {
  FakeClock clock;
  int ticks = 0;
  Timer periodic;
  periodic = Timer::periodic(1s, [&] {
    if (++ticks == 3) periodic.cancel();
  });
  // Keeps the inner timer alive once the callback returns; a local one would be cancelled on the
  // spot.
  std::vector<Timer> chained;
  int chainedFired = 0;
  Timer first = Timer::oneShot(1s, [&] {
    chained.push_back(Timer::oneShot(1s, [&] { ++chainedFired; }));
  });
  clock.advance(10s);
  EXPECT_EQ(ticks, 3);
  // The inner timer is created at 1 s and due at 2 s, still within the same advance.
  EXPECT_EQ(chainedFired, 1);
}

TEST(TimerTest, DebounceByRestartingAOneShot) {
  FakeClock clock;
  int runs = 0;
  Timer debounce;
  for (int i = 0; i < 5; ++i) {
    // Assignment discards the previous timer. The last restart happens at 4 s and is due at 6 s,
    // so nothing has run when the loop ends at 5 s.
    debounce = Timer::oneShot(2s, [&] { ++runs; });
    clock.advance(1s);
  }
  EXPECT_EQ(runs, 0);
  clock.advance(1s);
  EXPECT_EQ(runs, 1);
}

TEST(DebouncerTest, EachKeyRunsItsLatestCallOnceItsCallsPause) {
  FakeClock clock;
  Debouncer debouncer;
  std::vector<std::string> ran;
  for (int i = 0; i < 5; ++i) {
    // i is captured by value, so the recorded text tells which call ran. The last one, made at 4
    // s, is due at 6 s, after "save" at 5.5 s.
    debouncer.call("search", 2s, [&, i] { ran.push_back("search " + std::to_string(i)); });
    clock.advance(1s);
  }
  debouncer.call("save", 500ms, [&] { ran.push_back("save"); });
  clock.advance(700ms);
  EXPECT_EQ(ran, (std::vector<std::string>{"save"}));
  clock.advance(1s);
  EXPECT_EQ(ran, (std::vector<std::string>{"save", "search 4"}));
  EXPECT_FALSE(debouncer.isPending("search"));
}

TEST(DebouncerTest, CancelFlushAndACallFromInsideItsOwnRun) {
  FakeClock clock;
  int runs = 0;
  {
    Debouncer debouncer;
    debouncer.call("a", 1s, [&] { ++runs; });
    debouncer.cancel("a");
    debouncer.call("b", 1s, [&] { ++runs; });
    debouncer.flush("b");
    EXPECT_EQ(runs, 1);
    // A run that debounces its own key again waits anew.
    debouncer.call("c", 1s, [&] {
      ++runs;
      // The differing steps of 1, 10 and 100 make the total reveal which calls ran.
      debouncer.call("c", 1s, [&] { runs += 10; });
    });
    clock.advance(1s);
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(debouncer.isPending("c"));
    debouncer.call("d", 1s, [&] { runs += 100; });
  }
  // Both "c" and "d" were still pending at the closing brace; had they run, the total would be
  // 112.
  clock.advance(5s);  // the destroyed debouncer's calls never run
  EXPECT_EQ(runs, 2);
}

TEST(TimerTest, FakeClockDrivesWallTime) {
  FakeClock clock(DateTime::utc(2026, 3, 1, 12).microsecondsSinceEpoch());
  clock.advance(90min);
  EXPECT_EQ(DateTime::nowUtc().toIso8601String(), "2026-03-01T13:30:00.000Z");
}

TEST(TimerTest, SuspendAndWallClockChangesOnTheBootScale) {
  FakeClock clock(DateTime::utc(2026, 3, 1, 12).microsecondsSinceEpoch());
  int fired = 0;
  Timer tick = Timer::periodic(1s, [&] { ++fired; });
  // Later checks use differences from this value, so they do not depend on where the boot scale
  // starts.
  const std::int64_t boot0 = clock.bootMicros();

  clock.suspend(3h);  // wall and boot move on together, no timer fires
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(clock.monotonicMicros(), 0);
  EXPECT_EQ(clock.bootMicros() - boot0, Duration(3h).count());
  EXPECT_EQ(DateTime::nowUtc().toIso8601String(), "2026-03-01T15:00:00.000Z");

  clock.advance(1s);  // one tick after the wake-up, not a burst of the missed ones
  EXPECT_EQ(fired, 1);

  // The wall clock stood at 15:00:01; moving it must leave the boot scale at 3 h and 1 s.
  clock.setUtcMicros(DateTime::utc(2026, 3, 1, 13).microsecondsSinceEpoch());  // set back 2 h
  EXPECT_EQ(clock.bootMicros() - boot0, Duration(3h + 1s).count());
}

TEST(TimerTest, RealClockBootScaleRunsWithTheMonotonicOne) {
  Clock& real = Clock::current();
  const std::int64_t boot = real.bootMicros();
  const std::int64_t mono = real.monotonicMicros();
  // Boot time is read first, so the second of slack covers the moment between the two reads.
  EXPECT_GE(boot, mono - 1'000'000);  // boot time also counts suspends
  EXPECT_LE(boot, real.bootMicros());
}

}  // namespace
}  // namespace base
