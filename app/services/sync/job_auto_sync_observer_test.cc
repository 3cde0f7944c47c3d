// The observer around the application on the tester's clock: which events ask for a pass.
#include "app/services/sync/job_auto_sync_observer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/custom_code/actions/init_connectivity_listener.h"
#include "app/services/foundation/app_state.h"
#include "base/stream.h"
#include "engine/core/binding.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"

namespace app {
namespace {

using namespace ui;
using std::chrono::milliseconds;
using std::chrono::seconds;

// The push step adds an entry and the pull step extends that same entry, so one full pass reads
// "push+pull" and two passes give two entries. Members are destroyed in reverse order, so service_
// goes before the data its hooks reach through this.
class JobAutoSyncObserverTest : public ::testing::Test {
 protected:
  // The step lambdas are coroutines that read this from their closure, so the closure has to
  // outlive the running step; the service's hooks hold it for that long. The hooks left empty are
  // skipped by the pass.
  JobAutoSyncObserverTest()
      : service_(JobAutoSyncService::Hooks{[this] { return signedIn_; },
                                           {[this]() -> base::Future<void> {
                                             passes_.push_back("push");
                                             co_return;
                                           }},
                                           {[this]() -> base::Future<void> {
                                             passes_.back() += "+pull";
                                             co_return;
                                           }},
                                           {}}) {}

  // The observer sits in the app's builder, around the navigator. Pumping an App without that
  // builder therefore takes the observer out of the tree, which the later tests use to dispose it.
  void open(WidgetTester& t) {
    t.pumpWidget(App({.home = Text("page"), .builder = [this](BuildContext&, Widget navigator) {
                        return JobAutoSyncObserver({.child = std::move(navigator),
                                                    .service = &service_,
                                                    .auth = &auth_,
                                                    .signedIn = [this] { return signedIn_; }});
                      }}));
  }
  static void lifecycle(WidgetTester& t, AppLifecycleState s) {
    t.binding().handleLifecycleStateChanged(s);
    t.pump();
  }
  // Advances the clock, then hands over the record and leaves it empty, so an expectation covers
  // just its own stretch of time.
  std::vector<std::string> passesAfter(WidgetTester& t, base::Duration d) {
    t.pump(d);
    return std::exchange(passes_, {});
  }

  bool signedIn_ = true;
  std::vector<std::string> passes_;
  base::ChangeNotifier auth_;
  JobAutoSyncService service_;
};

using Passes = std::vector<std::string>;

TEST_F(JobAutoSyncObserverTest, TheFirstFrameAsksForOneFullPassWhileSignedIn) {
  for (bool signedIn : {true, false}) {
    SCOPED_TRACE(signedIn ? "signed in" : "signed out");
    signedIn_ = signedIn;
    WidgetTester t;
    open(t);
    t.pump();
    // The request from the first frame starts the 2-second debounce: nothing has run at 1900 ms,
    // and the pass comes with the next 100 ms.
    EXPECT_EQ(passesAfter(t, milliseconds(1900)), Passes{});
    EXPECT_EQ(passesAfter(t, milliseconds(100)), signedIn ? Passes{"push+pull"} : Passes{});
    EXPECT_EQ(passesAfter(t, seconds(30)), Passes{});  // the child's own frames ask nothing
    EXPECT_TRUE(t.exists(find::text("page")));
  }
}

TEST_F(JobAutoSyncObserverTest, AuthChangesAndResumingAskForAFullPassOnlyWhileSignedIn) {
  signedIn_ = false;
  WidgetTester t;
  open(t);
  // The first frame's request is turned away here while signed out, so passes seen in the steps
  // below come from their own events.
  EXPECT_EQ(passesAfter(t, seconds(5)), Passes{});
  struct Step {
    const char* name;
    bool signedIn;
    std::function<void(WidgetTester&)> event;
    Passes expected;
  } steps[] = {
      {"sign-in announced",
       true,
       [this](WidgetTester&) { auth_.notifyListeners(); },
       {"push+pull"}},
      {"paused", true, [](WidgetTester& t) { lifecycle(t, AppLifecycleState::paused); }, {}},
      {"resumed",
       true,
       [](WidgetTester& t) { lifecycle(t, AppLifecycleState::resumed); },
       {"push+pull"}},
      {"inactive", true, [](WidgetTester& t) { lifecycle(t, AppLifecycleState::inactive); }, {}},
      {"sign-out announced", false, [this](WidgetTester&) { auth_.notifyListeners(); }, {}},
      {"resumed signed out",
       false,
       [](WidgetTester& t) { lifecycle(t, AppLifecycleState::resumed); },
       {}},
  };
  // The sign-in state is set before the event because the observer reads it at the moment the
  // event arrives. The 3 seconds outlast the debounce, so one step's request cannot spill into the
  // next.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    signedIn_ = s.signedIn;
    s.event(t);
    EXPECT_EQ(passesAfter(t, seconds(3)), s.expected);
  }
  // A burst of announcements and a resume give one pass.
  signedIn_ = true;
  // Three of these four events ask for a pass: both announcements and the resume. Each restarts
  // the same timer, so one pass is left.
  auth_.notifyListeners();
  lifecycle(t, AppLifecycleState::paused);
  lifecycle(t, AppLifecycleState::resumed);
  auth_.notifyListeners();
  EXPECT_EQ(passesAfter(t, seconds(3)), Passes{"push+pull"});
}

// Answers the first check with offline, so the network can come back only through a value the test
// puts on changes.
class FakeChecker : public net::ReachabilityChecker {
 public:
  base::StreamController<bool> changes;
  base::Future<bool> hasConnection() override {
    base::Completer<bool> answer;
    answer.complete(false);
    return answer.future();
  }
  base::Stream<bool> onStatusChange() override { return changes.stream(); }
};

TEST_F(JobAutoSyncObserverTest, TheNetworkComingBackAsksForAFullPass) {
  // Called at both ends of the test, so that a listener set up elsewhere does not meet this
  // checker and this one does not stay behind.
  resetConnectivityListenerForTesting();
  auto checker = std::make_shared<FakeChecker>();
  setConnectivityChecker(checker);
  {
    WidgetTester t;
    open(t);
    // Uses up the first frame's pass, so the ones counted below can only come from the network.
    EXPECT_EQ(passesAfter(t, seconds(3)), Passes{"push+pull"});
    base::unawaited(initConnectivityListener());
    EXPECT_EQ(passesAfter(t, seconds(3)), Passes{});  // offline at the first check
    checker->changes.add(true);
    EXPECT_EQ(passesAfter(t, seconds(3)), Passes{"push+pull"});
    checker->changes.add(false);
    EXPECT_EQ(passesAfter(t, seconds(3)), Passes{});
    // This disposes the observer, which clears its hook; the online change that follows finds no
    // request to make.
    t.pumpWidget(App({.home = Text("elsewhere")}));
    checker->changes.add(true);
    EXPECT_EQ(passesAfter(t, seconds(3)), Passes{});
  }
  resetConnectivityListenerForTesting();
  // The flag lives in a singleton and would otherwise carry over into other tests of the same
  // process.
  WxAppState::instance().isOnline = false;
}

TEST_F(JobAutoSyncObserverTest, AnObserverThatIsGoneAsksNothing) {
  WidgetTester t;
  open(t);
  EXPECT_EQ(passesAfter(t, seconds(3)), Passes{"push+pull"});
  t.pumpWidget(App({.home = Text("elsewhere")}));
  // Checked before notifying: a listener left behind would run on a state that is gone.
  EXPECT_FALSE(auth_.hasListeners());
  auth_.notifyListeners();
  lifecycle(t, AppLifecycleState::paused);
  lifecycle(t, AppLifecycleState::resumed);
  EXPECT_EQ(passesAfter(t, seconds(3)), Passes{});
}

}  // namespace
}  // namespace app
