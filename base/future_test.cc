/*
 * Exercises futures, completers, the timeout, whenAll and SingleFlight helpers, and the run loop
 * with its background work. Most cases use a Completer as a hand-operated gate: calling a
 * coroutine runs it up to its first pending co_await, and completing the gate resumes the waiters
 * before complete() returns, so the expectations can follow directly. Cases about time put a
 * FakeClock in place first and move it by hand. The background cases at the end start real
 * threads, whose results come back to the main thread through postCompletion.
 */
#include "base/future.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/async.h"
#include "base/run_loop.h"
#include "base/testing/unhandled_errors.h"

namespace base {
namespace {

// The gate is held by reference across the suspension, so it must outlive the coroutine.
Future<int> failsDeep(Completer<void>& gate) {
  co_await gate.future();
  throw std::runtime_error("deep failure");
}
Future<int> middle(Completer<void>& gate) { co_return co_await failsDeep(gate) + 1; }
Future<int> outer(Completer<void>& gate) { co_return co_await middle(gate) + 1; }

TEST(FutureTest, ExceptionThreeAwaitsDeepReachesOuterAwait) {
  Completer<void> gate;
  std::string caught;
  // Named, so its captures outlive the coroutine's suspensions.
  auto topBody = [&]() -> Future<void> {
    try {
      co_await outer(gate);
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
  };
  auto top = topBody();
  EXPECT_FALSE(top.isReady());
  // The whole chain unwinds inside this call: failsDeep throws, its state finishes and resumes
  // middle, which rethrows into outer, which rethrows into the catch in topBody. That is why top
  // is ready on the next line.
  gate.complete();
  EXPECT_TRUE(top.isReady());
  EXPECT_EQ(caught, "deep failure");
}

TEST(FutureTest, OneFutureResumesEachOfThreeWaitersOnce) {
  Completer<int> source;
  Future<int> shared = source.future();
  std::vector<int> seen;
  // The tag tells the waiters apart in the result: tag 2 with the value 7 gives 2 * 100 + 7 = 207.
  auto waiter = [&](int tag) -> Future<void> { seen.push_back(tag * 100 + co_await shared); };
  auto a = waiter(1), b = waiter(2), c = waiter(3);
  EXPECT_TRUE(seen.empty());
  source.complete(7);
  EXPECT_EQ(seen, (std::vector<int>{107, 207, 307}));
  EXPECT_TRUE(a.isReady() && b.isReady() && c.isReady());
  // A later await of the completed future takes the ready path.
  auto d = waiter(4);
  // The fourth waiter never suspended, so its 4 * 100 + 7 was pushed during the call itself.
  EXPECT_EQ(seen.back(), 407);
}

// Work that resumes later runs in the context it waited in, whatever is current when the result
// arrives; two waiters of one future each get their own.
TEST(FutureTest, AWaiterResumesInTheContextItWaitedIn) {
  Completer<int> source;
  Future<int> shared = source.future();
  // Used for their addresses alone; the two integers are never read.
  const AmbientContext first = std::make_shared<int>(1), second = std::make_shared<int>(2);
  std::vector<std::pair<int, const void*>> seen;
  auto waiter = [&](int tag) -> Future<void> {
    co_await shared;
    seen.push_back({tag, ambientContext().get()});
  };
  Future<void> a, b;
  {
    AmbientScope scope(first);
    // The coroutine reaches its co_await inside this call, while the scope is still open, so the
    // waiter is stored with the first context.
    a = waiter(1);
  }
  {
    AmbientScope scope(second);
    b = waiter(2);
  }
  const void* called = nullptr;
  {
    AmbientScope scope(first);
    shared.onComplete([&] { called = ambientContext().get(); });
  }
  // All scopes have closed, so the completion below starts with no context. Whatever the waiters
  // see must have been stored with them.
  EXPECT_EQ(ambientContext(), nullptr);
  source.complete(7);
  EXPECT_EQ(seen, (std::vector<std::pair<int, const void*>>{{1, first.get()}, {2, second.get()}}));
  EXPECT_EQ(called, first.get());
  // finish() put the empty context back after the last waiter.
  EXPECT_EQ(ambientContext(), nullptr);
}

// Counts its copies, so a test sees whether an await copied the result or moved it.
struct CopyCounted {
  // Shared between an object and its copies, so a copy made anywhere along the way shows up in the
  // final object. A move passes the pointer on and leaves the count alone.
  std::shared_ptr<int> copies = std::make_shared<int>(0);
  std::vector<int> payload;
  CopyCounted() = default;
  CopyCounted(const CopyCounted& o) : copies(o.copies), payload(o.payload) { ++*copies; }
  CopyCounted(CopyCounted&&) = default;
  // Deleted so that an assignment from an lvalue fails to compile rather than adding a copy that
  // is not counted.
  CopyCounted& operator=(const CopyCounted&) = delete;
  CopyCounted& operator=(CopyCounted&&) = default;
};

TEST(FutureTest, AnAwaitedOnlyHandleMovesTheResultAndASharedOneCopiesIt) {
  Completer<void> gate;
  auto produce = [&]() -> Future<CopyCounted> {
    co_await gate.future();
    CopyCounted c;
    c.payload = {1, 2, 3};
    co_return c;
  };
  CopyCounted moved, copied, kept;
  // The temporary returned by produce() is the single handle on a coroutine's state, so the
  // awaiter takes the value by move and the count stays at 0.
  auto sole = [&]() -> Future<void> { moved = co_await produce(); };
  Future<CopyCounted> shared = produce();
  // Also awaits a temporary, but shared holds a second handle on the same state. With two handles
  // soleReader() is false and the value is copied.
  auto reader = [&]() -> Future<void> { copied = co_await Future<CopyCounted>(shared); };
  auto a = sole(), b = reader();
  gate.complete();
  ASSERT_TRUE(a.isReady() && b.isReady());
  EXPECT_EQ(*moved.copies, 0);
  EXPECT_EQ(moved.payload, (std::vector<int>{1, 2, 3}));
  // The other handle still reads the whole value afterwards.
  EXPECT_EQ(copied.payload, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(shared.get().payload, (std::vector<int>{1, 2, 3}));
  // A completer's future may be handed out again, so its value is never moved out.
  Completer<CopyCounted> completer;
  // The handle count is 1 here too, but this state was not made by a coroutine, so soleReader()
  // still refuses the move.
  auto fromCompleter = [&]() -> Future<void> { kept = co_await completer.future(); };
  auto c = fromCompleter();
  CopyCounted v;
  v.payload = {4};
  completer.complete(std::move(v));
  ASSERT_TRUE(c.isReady());
  // The second handle is requested after the first was awaited, and would find an empty payload if
  // that await had moved the value out.
  EXPECT_EQ(completer.future().get().payload, (std::vector<int>{4}));
  // A ready future has no completer: its only handle moves the value, a copied handle does not.
  auto readyValue = [] {
    CopyCounted r;
    r.payload = {5};
    return Future<CopyCounted>::ready(std::move(r));
  };
  CopyCounted fromReady, fromSharedReady;
  auto awaitReady = [&]() -> Future<void> { fromReady = co_await readyValue(); };
  auto r = awaitReady();
  EXPECT_EQ(*fromReady.copies, 0);
  EXPECT_EQ(fromReady.payload, (std::vector<int>{5}));
  Future<CopyCounted> readyShared = readyValue();
  auto awaitShared = [&]() -> Future<void> {
    fromSharedReady = co_await Future<CopyCounted>(readyShared);
  };
  auto s = awaitShared();
  // Exactly one copy, made by the await; get() on the named future below returns a reference and
  // adds none.
  EXPECT_EQ(*fromSharedReady.copies, 1);
  EXPECT_EQ(readyShared.get().payload, (std::vector<int>{5}));
}

TEST(FutureTest, ReadyValueAndErrorAccessors) {
  auto ok = Future<int>::ready(3);
  // On a named future get() returns a reference into the state, which ok keeps alive.
  EXPECT_EQ(ok.get(), 3);
  auto bad = Future<int>::failed(std::make_exception_ptr(std::logic_error("nope")));
  EXPECT_TRUE(bad.hasError());
  EXPECT_THROW(bad.get(), std::logic_error);
  // A temporary hands out a copy that outlives it.
  auto makeList = [] { return Future<std::vector<std::string>>::ready({"a", "b"}); };
  std::string joined;
  // The temporary future is gone before the loop body runs. The loop is valid because get() on a
  // temporary returns the list by value, and the range-for extends the life of that value.
  for (const auto& s : makeList().get()) joined += s;
  EXPECT_EQ(joined, "ab");
  Completer<int> pending;
  // No background work is in flight, so there is nothing to wait for and get() throws instead of
  // blocking.
  EXPECT_THROW(pending.future().get(), std::logic_error);
  pending.complete(1);
  // The check comes before the store, so a rejected second call leaves the first value in place.
  EXPECT_THROW(pending.complete(2), std::logic_error);
}

TEST(FutureTest, UnobservedErrorReachesTheProcessHandler) {
  testing::UnhandledErrors errors;
  {
    auto fireAndForget = []() -> Future<void> {
      throw std::runtime_error("nobody listens");
      // Never reached, but without a co_ keyword in its body the lambda would be an ordinary
      // function and the throw would escape to the caller.
      co_return;
    };
    (void)fireAndForget();
  }
  // The returned handle was a discarded temporary; with it went the last reference to the state,
  // whose destructor reported the error.
  ASSERT_EQ(errors.messages().size(), 1u);
  EXPECT_EQ(errors.messages()[0], "nobody listens");

  // An awaited error is handled and not reported again.
  errors.clear();
  auto handled = []() -> Future<void> {
    try {
      // Resuming marks the state observed before it rethrows, so the destructor stays silent
      // afterwards.
      co_await Future<void>::failed(std::make_exception_ptr(std::runtime_error("seen")));
    } catch (...) {
    }
  }();
  EXPECT_TRUE(handled.isReady());
  EXPECT_TRUE(errors.messages().empty());
}

TEST(FutureTest, UnawaitedReportsFailureAtOnce) {
  testing::UnhandledErrors errors;
  Completer<int> c;
  Future<int> f = c.future();
  unawaited(f);
  c.completeError(std::make_exception_ptr(std::runtime_error("background failure")));
  // Both c and f are still alive, so this message came from the callback that unawaited() added
  // and not from the state's destructor.
  EXPECT_EQ(errors.messages(), std::vector<std::string>{"background failure"});
}

TEST(FutureTest, AbandonedCompleterWakesItsWaiterWithAnError) {
  // Held by pointer so that the test can destroy it at a chosen moment while the waiter is
  // suspended.
  auto completer = std::make_unique<Completer<int>>();
  bool abandoned = false;
  auto waiterBody = [&]() -> Future<void> {
    try {
      co_await completer->future();
    } catch (const AbandonedError&) {
      abandoned = true;
    }
  };
  auto waiter = waiterBody();
  // The destructor stores an AbandonedError and finishes the state, so the waiter has run its
  // catch block by the time reset() returns. The awaiter shares ownership of the state, which
  // therefore survives the completer.
  completer.reset();
  EXPECT_TRUE(abandoned);
  EXPECT_TRUE(waiter.isReady());
}

TEST(FutureTest, TimeoutCapsTheCallerWhileTheWorkGoesOn) {
  FakeClock clock;
  bool sideEffect = false;
  auto slowWork = [&]() -> Future<int> {
    co_await delay(20s);
    sideEffect = true;
    co_return 42;
  };
  std::string outcome;
  std::int64_t gaveUpAt = -1;
  auto callerBody = [&]() -> Future<void> {
    try {
      int v = co_await timeout(slowWork(), 15s);
      outcome = "value " + std::to_string(v);
    } catch (const TimeoutError&) {
      outcome = "timeout";
      gaveUpAt = clock.monotonicMicros();
    }
  };
  auto caller = callerBody();
  // One second short of the 15 s limit, so neither outcome may have been recorded yet.
  clock.advance(14s);
  EXPECT_EQ(outcome, "");
  clock.advance(1s);
  EXPECT_EQ(outcome, "timeout");
  // The fake clock counts from zero here, so 15 s reads as 15,000,000 microseconds.
  EXPECT_EQ(gaveUpAt, 15'000'000);
  EXPECT_FALSE(sideEffect);
  // 14 + 1 + 5 = 20 s in total, the moment the delay in slowWork ends. The timeout released the
  // caller but did not cancel the work.
  clock.advance(5s);
  EXPECT_TRUE(sideEffect);
  EXPECT_TRUE(caller.isReady());
}

TEST(FutureTest, TimeoutPassesThroughFastResultsAndErrors) {
  FakeClock clock;
  auto fast = timeout(Future<int>::ready(5), 1s);
  EXPECT_EQ(fast.get(), 5);
  auto failing = timeout(Future<int>::failed(std::make_exception_ptr(std::runtime_error("x"))), 1s);
  EXPECT_THROW(failing.get(), std::runtime_error);
  Completer<int> never;
  auto fallback = timeoutOr(never.future(), 8s, -1);
  clock.advance(8s);
  EXPECT_EQ(fallback.get(), -1);
  EXPECT_FALSE(clock.hasPendingTimers());
  never.complete(1);  // the work finishing late is harmless
}

TEST(FutureTest, WhenAllCollectsInOrderAndFailsWithTheFirstError) {
  Completer<int> a, b;
  auto all = whenAll<int>({a.future(), b.future()});
  // Completed in reverse, so the expected {1, 2} shows that results follow the position of the
  // input and not the time of arrival.
  b.complete(2);
  EXPECT_FALSE(all.isReady());
  a.complete(1);
  EXPECT_EQ(all.get(), (std::vector<int>{1, 2}));

  Completer<void> c, d;
  auto failed = whenAll(std::vector<Future<void>>{c.future(), d.future()});
  // This one fails earlier in time, yet the error of c is raised below because c comes first in
  // the list.
  d.completeError(std::make_exception_ptr(std::runtime_error("second")));
  c.completeError(std::make_exception_ptr(std::runtime_error("first")));
  try {
    failed.get();
    FAIL() << "expected an error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "first");
  }
}

TEST(FutureTest, WhenAllOfKindsWaitsForEveryOneAndLeavesNoFailureUnheard) {
  Completer<int> a;
  Completer<std::string> b;
  auto both = whenAll(a.future(), b.future());
  b.complete("two");
  EXPECT_FALSE(both.isReady());
  a.complete(1);
  EXPECT_EQ(both.get(), std::make_tuple(1, std::string("two")));

  // Both fail, the first settles before the second: the first by position is raised, and once
  // every handle is gone neither reaches the unhandled-error handler.
  testing::UnhandledErrors errors;
  {
    Completer<int> c;
    Completer<std::string> d;
    Completer<double> e;
    auto failed = whenAll(c.future(), d.future(), e.future());
    c.completeError(std::make_exception_ptr(std::runtime_error("first")));
    EXPECT_FALSE(failed.isReady()) << "the others are still running";
    // Settles between the two failures; a success does not hide the error of another input.
    e.complete(3.5);
    d.completeError(std::make_exception_ptr(std::runtime_error("second")));
    try {
      failed.get();
      ADD_FAILURE() << "expected an error";
    } catch (const std::runtime_error& err) {
      EXPECT_STREQ(err.what(), "first");
    }
  }
  // The block has closed, so an error left unobserved in any of these states would have been
  // reported by now. The streamed front() is evaluated just when the expectation fails, so an
  // empty list is never read.
  EXPECT_TRUE(errors.messages().empty()) << errors.messages().front();
}

TEST(SingleFlightTest, ConcurrentCallersShareOneRunAndAFailureIsForgotten) {
  SingleFlight<int> flight;
  int starts = 0;
  std::unique_ptr<Completer<int>> pending;
  auto start = [&] {
    ++starts;
    // Each start replaces the completer of the previous run, which has been completed by then and
    // so is not abandoned.
    pending = std::make_unique<Completer<int>>();
    return pending->future();
  };
  auto first = flight.run(start);
  auto second = flight.run(start);
  EXPECT_EQ(starts, 1);
  // Both callers hold the same state, not two futures that happen to be equal.
  EXPECT_TRUE(first.sameAs(second));
  pending->completeError(std::make_exception_ptr(std::runtime_error("open failed")));
  EXPECT_THROW(second.get(), std::runtime_error);

  // The failed run was dropped, so this call starts a new one instead of returning the old error.
  auto retry = flight.run(start);
  EXPECT_EQ(starts, 2);
  pending->complete(9);
  EXPECT_EQ(retry.get(), 9);
  // Without keepSuccess a finished run is not reused.
  auto again = flight.run(start);
  EXPECT_EQ(starts, 3);
  pending->complete(10);
  (void)again;
}

TEST(SingleFlightTest, KeptSuccessIsHandedToLaterCallers) {
  SingleFlight<int> open(/*keepSuccess=*/true);
  int starts = 0;
  auto start = [&] {
    ++starts;
    return Future<int>::ready(1);
  };
  EXPECT_EQ(open.run(start).get(), 1);
  EXPECT_EQ(open.run(start).get(), 1);
  EXPECT_EQ(starts, 1);
  // Forgets the kept result, so the next run() has to call start again.
  open.reset();
  EXPECT_EQ(open.run(start).get(), 1);
  EXPECT_EQ(starts, 2);
}

// A service-like owner whose coroutine takes a strong reference at its first line.
class Owner : public std::enable_shared_from_this<Owner> {
 public:
  // The pointer is written when work() ends, so its target must outlive the coroutine and not just
  // the owner.
  explicit Owner(int* finished) : finished_(finished) {}
  Future<void> work(Future<void> gate) {
    // Lives in the coroutine frame and keeps the owner alive across the await. Without it, the
    // push_back below would touch a destroyed object once the caller had let go.
    auto self = shared_from_this();
    co_await gate;
    values_.push_back(1);  // touches the owner after the await
    *finished_ = static_cast<int>(values_.size());
  }

 private:
  int* finished_;
  std::vector<int> values_;
};

TEST(FutureTest, CoroutineOutlivingEveryOutsideReferenceFinishesSafely) {
  int finished = 0;
  Completer<void> gate;
  Future<void> running;
  {
    // shared_from_this() needs an object already owned by a shared_ptr, hence make_shared.
    auto owner = std::make_shared<Owner>(&finished);
    running = owner->work(gate.future());
  }
  // By now the reference in the suspended frame is the only one left. Finishing destroys the
  // frame, and the owner with it, while running still holds the separate result state.
  gate.complete();
  EXPECT_EQ(finished, 1);
  EXPECT_TRUE(running.isReady());
}

TEST(RunLoopTest, RunUntilDrivesRealTimersAndPostedTasks) {
  bool posted = false;
  postTask([&] { posted = true; });
  auto fBody = [&]() -> Future<int> {
    co_await delay(5ms);
    co_return 3;
  };
  auto f = fBody();
  EXPECT_EQ(runUntil(f), 3);
  // Makes sure the posted task has run, whichever turn runUntil stopped in.
  drainPendingTasks();
  EXPECT_TRUE(posted);
}

TEST(RunLoopTest, NextTurnWaitsForTheLoopSoWhatWasPostedBeforeRunsFirst) {
  std::vector<std::string> order;
  postTask([&] { order.push_back("posted"); });
  auto fBody = [&]() -> Future<void> {
    co_await nextTurn();
    order.push_back("resumed");
  };
  auto f = fBody();
  // Still suspended although nothing blocks it, because nextTurn() resumes from the loop and the
  // loop has not run yet.
  EXPECT_FALSE(f.isReady());
  runUntil(f);
  EXPECT_EQ(order, (std::vector<std::string>{"posted", "resumed"}));
}

TEST(RunLoopTest, RunUntilUnderFakeClockJumpsToTimersAndReportsDeadlock) {
  FakeClock clock;
  auto fBody = [&]() -> Future<int> {
    co_await delay(30s);
    co_return 1;
  };
  auto f = fBody();
  EXPECT_EQ(runUntil(f), 1);
  // The 30 s passed on the fake clock alone, moved there by runUntil.
  EXPECT_EQ(clock.monotonicMicros(), 30'000'000);
  Completer<int> never;
  // With no timer or work left that could complete the future, runUntil throws instead of spinning
  // forever.
  EXPECT_THROW(runUntil(never.future()), std::runtime_error);
}

// Work on another thread: the main loop runs its completions in the order posted, and a fake clock,
// a drain or get() waits for them, as if the work had run inline.
TEST(BackgroundWorkTest, CompletionsReachTheMainLoopInOrderAndAreWaitedFor) {
  FakeClock clock;
  const auto mainThread = std::this_thread::get_id();
  std::vector<int> order;
  std::vector<std::thread::id> ranOn;
  auto handOver = [&](int n, std::chrono::milliseconds work) {
    auto done = std::make_shared<Completer<int>>();
    // Called before the thread exists, so the work already counts as in flight when handOver
    // returns and a get() right after it knows to wait.
    backgroundWorkStarted();
    std::thread([&, n, work, done]() mutable {
      std::this_thread::sleep_for(work);
      // States and completers have no locking, so the worker thread only posts. The completion
      // itself, and the writes to order and ranOn, happen on the main thread.
      postCompletion([&, n, done = std::move(done)] {
        order.push_back(n);
        ranOn.push_back(std::this_thread::get_id());
        done->complete(n);
      });
    }).detach();
    return done->future();
  };

  auto first = handOver(1, std::chrono::milliseconds(30));
  EXPECT_FALSE(first.isReady());
  EXPECT_EQ(first.get(), 1) << "get waits for work in flight";

  bool timerFired = false;
  auto slow = handOver(2, std::chrono::milliseconds(30));
  // The timer is due after 1 s of fake time while the work takes 30 ms of real time. The check
  // inside holds because advance() lets the work land before it moves the clock.
  auto timer = Timer::oneShot(std::chrono::seconds(1), [&] {
    EXPECT_TRUE(slow.isReady()) << "the result landed before time moved";
    timerFired = true;
  });
  clock.advance(std::chrono::seconds(2));
  EXPECT_TRUE(timerFired);

  auto later = handOver(3, std::chrono::milliseconds(20));
  // Started after 3 but posts without sleeping, ahead of the 20 ms of its predecessor, which puts
  // 4 before 3 in the expected order.
  auto sooner = handOver(4, std::chrono::milliseconds(0));
  EXPECT_TRUE(drainPendingTasks());
  EXPECT_TRUE(later.isReady());
  EXPECT_FALSE(settleBackgroundWork()) << "nothing left";
  EXPECT_EQ(order, (std::vector<int>{1, 2, 4, 3})) << "in the order posted";
  for (auto id : ranOn) EXPECT_EQ(id, mainThread);
}

// Inside a turn of the loop or a completion, waiting would run later completions in the middle of
// the code that waits: get() on work still in flight throws there, as for any pending future.
TEST(BackgroundWorkTest, GetInsideATurnOfTheLoopOrACompletionDoesNotWait) {
  // Work that posts its completion once the test lets it go.
  auto handOver = [](std::shared_future<void> go, std::function<void()> then = {}) {
    auto done = std::make_shared<Completer<int>>();
    backgroundWorkStarted();
    std::thread([go, done, then]() mutable {
      // Holds the work in flight until the test sets the matching promise, so the outcome does not
      // depend on timing.
      go.wait();
      postCompletion([done = std::move(done), then] {
        if (then) then();
        done->complete(7);
      });
    }).detach();
    return done->future();
  };

  // Turns the two outcomes into text, so the result can be recorded inside a task or completion
  // and checked later from the test's own code.
  auto tryGet = [](const Future<int>& f) -> std::string {
    try {
      f.get();
      return "waited";
    } catch (const std::logic_error&) {
      return "threw";
    }
  };

  std::promise<void> goInTask;
  auto inTask = handOver(goInTask.get_future().share());
  std::string inTaskGot;
  postTask([&] {
    // The worker is released on the next line, so a get() that waited here would never return.
    inTaskGot = tryGet(inTask);
    goInTask.set_value();
  });
  EXPECT_TRUE(drainPendingTasks());
  EXPECT_EQ(inTaskGot, "threw");
  // The same future can be waited for now, since this call is made outside any turn of the loop.
  EXPECT_EQ(inTask.get(), 7);

  std::promise<void> goSecond, goFirst;
  auto second = handOver(goSecond.get_future().share());
  std::string inCompletionGot;
  auto first = handOver(goFirst.get_future().share(), [&] {
    // Runs inside the completion of first, while second is still held back by goSecond, so the
    // future is certain to be pending.
    inCompletionGot = tryGet(second);
    goSecond.set_value();
  });
  goFirst.set_value();
  // Waiting here is what runs the completion of first, and with it the nested attempt and the
  // release of second.
  EXPECT_EQ(first.get(), 7);
  EXPECT_EQ(inCompletionGot, "threw");
  EXPECT_EQ(second.get(), 7) << "the test's own code still waits";
}

}  // namespace
}  // namespace base
