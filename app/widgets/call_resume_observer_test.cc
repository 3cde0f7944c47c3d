// The return from a call placed in the app, on the tester's clock.
#include "app/widgets/call_resume_observer.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"

namespace app {
namespace {

using namespace ui;

class CallResumeObserverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setPostCallSheetOpener([this](BuildContext&, std::shared_ptr<const PendingCall> call) {
      opened_.push_back(call->phone);
    });
  }
  void TearDown() override {
    // The opener is process-wide and captures this fixture, so it has to go before the fixture
    // does.
    setPostCallSheetOpener({});
    // The service outlives the test; a call left pending would show up in the next one.
    CallTrackingService::instance().consumePending();
  }
  void open(WidgetTester& t) {
    // The builder puts the observer around the navigator, as the opener's context requires.
    t.pumpWidget(App({.home = Text("page"), .builder = [](BuildContext&, Widget navigator) {
                        return CallResumeObserver({.child = std::move(navigator)});
                      }}));
  }
  static void dial(const char* phone) {
    CallTrackingService::instance().setPending(
        {.phone = phone, .clientId = 12, .dialedAt = base::DateTime::now()});
  }
  static void set(WidgetTester& t, AppLifecycleState s) {
    // The pump draws the frame after which a taken call reaches the opener.
    t.binding().handleLifecycleStateChanged(s);
    t.pump();
  }

  std::vector<std::string> opened_;
};

TEST_F(CallResumeObserverTest, AQuickReturnWaitsForTheRetryAndTheSheetOpensOnce) {
  WidgetTester t;
  open(t);
  dial("555-0101");
  set(t, AppLifecycleState::paused);
  t.pump(std::chrono::seconds(2));
  set(t, AppLifecycleState::resumed);
  EXPECT_TRUE(opened_.empty());  // two seconds after the dial is too soon
  // The retry counts from the resume, not from the dial: 4.9 seconds fall short of the 5, and the
  // next 0.1 reaches them.
  t.pump(std::chrono::milliseconds(4900));
  EXPECT_TRUE(opened_.empty());
  t.pump(std::chrono::milliseconds(100));
  EXPECT_EQ(opened_, std::vector<std::string>{"555-0101"});
  EXPECT_FALSE(CallTrackingService::instance().pending());
  set(t, AppLifecycleState::inactive);
  set(t, AppLifecycleState::resumed);
  // Nothing is pending any more, so the second resume neither opens a sheet nor starts a timer.
  t.pump(std::chrono::seconds(10));
  EXPECT_EQ(opened_.size(), 1u);
}

TEST_F(CallResumeObserverTest, LeavingTheForegroundStopsTheRetryAndTheNextReturnStartsOver) {
  WidgetTester t;
  open(t);
  dial("555-0102");
  set(t, AppLifecycleState::resumed);  // back after one moment: a retry is due in 5 seconds
  set(t, AppLifecycleState::inactive);
  // Far past the 5 seconds: a retry that was still alive would have fired by now.
  t.pump(std::chrono::seconds(20));
  EXPECT_TRUE(opened_.empty());
  EXPECT_TRUE(CallTrackingService::instance().pending());
  set(t, AppLifecycleState::resumed);
  // The dial is now 20 seconds old, so the resume takes the call at once, without a retry.
  EXPECT_EQ(opened_, std::vector<std::string>{"555-0102"});
}

}  // namespace
}  // namespace app
