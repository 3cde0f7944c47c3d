// A state's own async work: Tasks resumed from the main loop and never after dispose, and the
// timers, debounced calls, subscriptions and listeners it owns, all ended at dispose.
#include "engine/core/task.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/stream.h"
#include "engine/core/builders.h"
#include "engine/testing/widget_tester.h"

namespace ui {
namespace {

struct LabelProps {
  static constexpr const char* kind = "Label";
  std::string text;
};
Widget Label(std::string text) {
  return makePrimitive(LabelProps{std::move(text)});
}

// What the probe's work reaches outside it, so a test can see it ran without touching the state.
struct Outside {
  std::vector<std::string> events;
  // One answer feeds every waiting Task: completing it releases all that await its future at that
  // moment.
  base::Completer<int> answer;
  base::StreamController<int> stream;
  std::shared_ptr<base::ValueNotifier<int>> notifier = std::make_shared<base::ValueNotifier<int>>(0);
  // One per reload started, completed by the test.
  std::vector<std::unique_ptr<base::Completer<>>> reloads;
};

class Worker : public StatefulWidget {
 public:
  Worker(std::string label, Outside* out) : label(std::move(label)), out(out) {}
  std::string label;
  // Not owned. Each test declares its Outside before the tester, so it is destroyed after the tree
  // that points to it.
  Outside* out;
  std::shared_ptr<StateBase> createState() const override;
};

// Counts the copies made of it on the way to its reader.
struct Counted {
  int copies = 0;
  Counted() = default;
  // Only this constructor counts; the defaulted move carries the count along unchanged, so a value
  // that was moved all the way arrives with 0.
  Counted(const Counted& o) : copies(o.copies + 1) {}
  Counted(Counted&&) = default;
  Counted& operator=(Counted&&) = default;
};
// A plain future coroutine, not a Task: it belongs to no state and goes on whether or not the
// worker is mounted.
base::Future<Counted> madeAfter(base::Future<int> gate) {
  co_await gate;
  co_return Counted{};
}

class WorkerState : public State<Worker> {
 public:
  Task<> receive() {
    Counted c = co_await madeAfter(widget().out->answer.future());
    widget().out->events.push_back("copies " + std::to_string(c.copies));
  }
  Task<> load() {
    // Follows the state's current widget, so a label read through it after the co_await is that of
    // the widget in place by then.
    auto w = widgetHandle();
    widget().out->events.push_back("asked");
    int value = co_await widget().out->answer.future();
    // Touches the state after the suspension: under ASan a disposed state would be caught here.
    setState([&] { shown_ = w->label + " " + std::to_string(value); });
    w->out->events.push_back("shown " + shown_);
  }
  // With an answer of 21 its future yields 42; if the state is disposed first, the future fails
  // instead.
  Task<int> twice() {
    int v = co_await widget().out->answer.future();
    co_return v * 2;
  }
  // The throw comes after a suspension, so the error travels through the Task's future rather than
  // to the caller of failing().
  Task<> failing() {
    co_await widget().out->answer.future();
    throw std::runtime_error("no route to host");
  }
  // Needs two resumptions: one for the inner Task when the answer arrives, then one for this Task
  // when the inner one has finished.
  Task<> chained() {
    int v = co_await twice();
    widget().out->events.push_back("chained " + std::to_string(v));
  }
  // The callbacks capture out and not the state, so one that wrongly ran after dispose would show
  // up as an event instead of touching a dead state.
  void startOwned() {
    Outside* out = widget().out;
    startTimer(std::chrono::seconds(1), [out] { out->events.push_back("timer"); });
    debounce("search", std::chrono::milliseconds(300), [out] { out->events.push_back("debounced"); });
    listen<int>(out->stream.stream(), [out](const int& v) { out->events.push_back("event " + std::to_string(v)); });
    listenTo(out->notifier, [out] { out->events.push_back("notified"); });
  }
  void reloadOnNotice() {
    Outside* out = widget().out;
    reloadWhenNotified(*this, {out->notifier}, [out] {
      // Each reload stays pending until the test completes its entry, so the size of the list is
      // the number of reloads started.
      out->reloads.push_back(std::make_unique<base::Completer<>>());
      return out->reloads.back()->future();
    });
  }
  Widget build(BuildContext&) override { return Label(shown_); }

 private:
  std::string shown_;
};
std::shared_ptr<StateBase> Worker::createState() const {
  return std::make_shared<WorkerState>();
}

// A host that shows the worker or not, with the label the test gives.
struct WorkerHost {
  StateSetter set;
  Widget child;
  Widget app() {
    // Reads child anew on every build and keeps the setter, so replace() works only after app()
    // has been pumped once.
    return StatefulBuilder({.builder = [this](BuildContext&, const StateSetter& s) {
      set = s;
      return makePrimitive(LabelProps{"host"}, {child});
    }});
  }
  // A null next takes the worker out of the tree and so disposes its state; another Worker in the
  // same place keeps the state and swaps its widget.
  void replace(WidgetTester& t, Widget next) {
    set([&] { child = std::move(next); });
    t.pump();
  }
};

TEST(StateTasks, AContinuationRunsFromTheMainLoopAndReadsTheCurrentWidget) {
  Outside out;
  WidgetTester t;
  WorkerHost host{.child = make<Worker>("first", &out)};
  t.pumpWidget(host.app());
  auto& state = t.state<WorkerState>(find::byType<Worker>());
  (void)state.load();
  host.replace(t, make<Worker>("second", &out));  // the widget the task started with is gone
  out.answer.complete(7);
  // Completing the answer only posts the resumption; the Task goes on in the pump that follows.
  EXPECT_EQ(out.events, std::vector<std::string>{"asked"}) << "not inside complete()";
  t.pump();
  EXPECT_EQ(out.events, (std::vector<std::string>{"asked", "shown second 7"}));
  EXPECT_TRUE(t.exists(find::text("second 7")));
}

TEST(StateTasks, ADisposedStatesTaskIsNeverResumed) {
  Outside out;
  WidgetTester t;
  WorkerHost host{.child = make<Worker>("w", &out)};
  t.pumpWidget(host.app());
  std::weak_ptr<StateBase> weak = t.state<WorkerState>(find::byType<Worker>()).shared_from_this();
  // The Task object is dropped at once, which does not stop the coroutine; the future kept here is
  // how its end is observed.
  auto result = t.state<WorkerState>(find::byType<Worker>()).load().future();
  host.replace(t, nullptr);
  EXPECT_TRUE(weak.expired()) << "the task keeps no reference to its state";
  out.answer.complete(7);
  t.pump();
  EXPECT_EQ(out.events, std::vector<std::string>{"asked"});
  ASSERT_TRUE(result.isReady());
  // Destroying the frame drops its uncompleted Completer, and that fails the future.
  EXPECT_THROW(result.get(), base::AbandonedError);
  EXPECT_TRUE(t.takeErrors().empty()) << "a dropped task is not an error";
}

TEST(StateTasks, ResultsErrorsAndTasksAwaitingTasks) {
  Outside out;
  WidgetTester t;
  t.pumpWidget(make<Worker>("w", &out));
  auto& state = t.state<WorkerState>(find::byType<Worker>());
  // Three Tasks wait on the same answer: this one, the inner one started by chained(), and
  // failing(). Only the first has its result read here.
  auto doubled = state.twice().future();
  (void)state.chained();
  (void)state.failing();
  out.answer.complete(21);
  t.pump();
  EXPECT_EQ(doubled.get(), 42);
  EXPECT_EQ(out.events, (std::vector<std::string>{"chained 42"}));
  auto errors = t.takeErrors();
  ASSERT_EQ(errors.size(), 1u) << "an error nobody awaited is reported";
  EXPECT_EQ(errors[0], "no route to host");
}

// A large result (a list read, say) reaches the task that alone awaits it without a copy.
TEST(StateTasks, AResultAwaitedByItsOnlyReaderIsNotCopied) {
  Outside out;
  WidgetTester t;
  t.pumpWidget(make<Worker>("w", &out));
  (void)t.state<WorkerState>(find::byType<Worker>()).receive();
  out.answer.complete(1);
  t.pump();
  // The gate's int, the Counted and the Task's own local are separate hand-overs; a single copy
  // between the coroutine's co_return and the local would make this "copies 1".
  EXPECT_EQ(out.events, (std::vector<std::string>{"copies 0"}));
}

TEST(StateTasks, TimersDebouncedCallsSubscriptionsAndListenersEndAtDispose) {
  // The mounted round proves that each source really fires, without which the empty list of the
  // disposed round would mean nothing.
  for (bool disposeFirst : {false, true}) {
    SCOPED_TRACE(disposeFirst ? "disposed" : "mounted");
    Outside out;
    WidgetTester t;
    WorkerHost host{.child = make<Worker>("w", &out)};
    t.pumpWidget(host.app());
    t.state<WorkerState>(find::byType<Worker>()).startOwned();
    if (disposeFirst) host.replace(t, nullptr);
    out.stream.add(1);
    out.notifier->setValue(1);
    // Two seconds cover both delays, the debounced call due at 300 ms and the timer at 1 s, which
    // also fixes their order in the list.
    t.pump(std::chrono::seconds(2));
    if (disposeFirst)
      EXPECT_TRUE(out.events.empty());
    else
      EXPECT_EQ(out.events,
                (std::vector<std::string>{"event 1", "notified", "debounced", "timer"}));
    // The notifier outlives the worker, so a listener left behind would still be registered here.
    EXPECT_EQ(out.notifier->hasListeners(), !disposeFirst);
  }
}

TEST(StateTasks, WorkStartedOnADisposedStateDoesNotRun) {
  Outside out;
  WidgetTester t;
  WorkerHost host{.child = make<Worker>("w", &out)};
  t.pumpWidget(host.app());
  // Holds the state itself, taken while the finder can still reach it, so that its methods can be
  // called after dispose.
  auto state = t.state<WorkerState>(find::byType<Worker>()).selfAs<WorkerState>();
  host.replace(t, nullptr);
  // The scope is closed already, so the Task suspends before its first statement and the pump
  // destroys it there.
  auto late = state->twice().future();
  state->startOwned();
  out.answer.complete(1);
  out.stream.add(1);
  t.pump(std::chrono::seconds(2));
  EXPECT_TRUE(out.events.empty());
  ASSERT_TRUE(late.isReady());
  EXPECT_THROW(late.get(), base::AbandonedError);
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

// Notices that come while a reload runs are folded into one reload after it; none runs after
// dispose, and a failed reload does not stop the next.
TEST(StateTasks, NoticesDuringAReloadAreAnsweredByOneMoreReload) {
  Outside out;
  WidgetTester t;
  WorkerHost host{.child = make<Worker>("w", &out)};
  t.pumpWidget(host.app());
  t.state<WorkerState>(find::byType<Worker>()).reloadOnNotice();
  out.notifier->setValue(1);
  ASSERT_EQ(out.reloads.size(), 1u) << "the first notice reloads at once";
  // All three notices set the same flag, so together they ask for one further reload.
  for (int v : {2, 3, 4}) out.notifier->setValue(v);
  EXPECT_EQ(out.reloads.size(), 1u) << "not stacked while one runs";
  // The failure is caught inside the loop and reported, and the loop then sees the pending notices
  // and starts reload two.
  out.reloads[0]->completeError(std::make_exception_ptr(std::runtime_error("offline")));
  t.pump();
  ASSERT_EQ(out.reloads.size(), 2u) << "one reload for the notices that came meanwhile";
  EXPECT_EQ(t.takeErrors(), std::vector<std::string>{"offline"});
  out.reloads[1]->complete();
  t.pump();
  // No notice came during the second reload, so the loop ended with it.
  EXPECT_EQ(out.reloads.size(), 2u);
  out.notifier->setValue(5);
  EXPECT_EQ(out.reloads.size(), 3u) << "idle again: the next notice reloads at once";
  // Arrives while the third reload is pending and would normally lead to a fourth; dispose
  // destroys the waiting loop first, so completing the third starts nothing.
  out.notifier->setValue(6);
  host.replace(t, nullptr);
  out.reloads[2]->complete();
  t.pump();
  EXPECT_EQ(out.reloads.size(), 3u) << "nothing after dispose";
  EXPECT_FALSE(out.notifier->hasListeners());
  EXPECT_TRUE(t.takeErrors().empty());
}

}  // namespace
}  // namespace ui
