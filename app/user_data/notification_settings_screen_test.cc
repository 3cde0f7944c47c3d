// The notification settings screen headless, with stand-in load and save: the switches as loaded,
// the master switch greying the others, a change shown at once with the bar until its save ends,
// whether the save succeeds or fails, and a failed load offering only a retry.
#include "app/user_data/notification_settings_screen.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using namespace ui;
using Flag = UserNotificationPrefs::Flag;
using LoadResult = UserNotificationPreferencesService::LoadResult;

// The master switch's row comes first and the five rows it governs follow, so a loop from 1 covers
// just the governed ones. The expected values in the first test are listed in this same order.
constexpr const char* kRows[] = {"notifications-enabled", "push-enabled",   "email-enabled",
                                 "quote-accepted",        "quote-declined", "job-signoff"};

// Looks beneath the keyed row for its toggle. A row that isn't drawn gives a finder with no match,
// which the failed-load test relies on.
Finder toggleIn(const char* row) {
  return find::descendant(find::byKey(ValueKey(row)), find::byKind("Toggle"));
}

// GoogleTest builds a new fixture for each test, so the counter and the recorded saves start empty
// there, but passes looped inside one test share them.
class NotificationSettingsScreenTest : public ::testing::Test {
 protected:
  // Both callbacks capture the fixture and read its fields when called, so a test can change load_
  // while the screen is open and the next load returns the new value.
  NotificationSettingsActions actions() {
    return {.load =
                [this] {
                  ++loads_;
                  return base::Future<LoadResult>::ready(load_);
                },
            .save = [this](Flag flag, bool value) -> base::Future<void> {
              saves_.emplace_back(flag, value);
              if (holdSave_) {
                // Replaces the completer of an earlier pass, so each held save gets its own
                // future, pending until the test completes it.
                held_.emplace();
                return held_->future();
              }
              return base::readyFuture();
            }};
  }
  // Settling lets the ready load reach the screen, so load_ has to be filled in before this call.
  void open(WidgetTester& t) {
    t.pumpWidget(App({.home = make<NotificationSettingsScreen>(actions())}));
    t.pumpAndSettle();
  }
  static bool on(WidgetTester& t, const char* row) {
    return *t.props<ToggleProps>(toggleIn(row)).value;
  }
  static bool enabled(WidgetTester& t, const char* row) {
    return t.props<ToggleProps>(toggleIn(row)).enabled;
  }

  LoadResult load_;
  int loads_ = 0;
  bool holdSave_ = false;
  std::optional<base::Completer<void>> held_;
  std::vector<std::pair<Flag, bool>> saves_;
};

TEST_F(NotificationSettingsScreenTest, ShowsTheTitlesAndTheLoadedValues) {
  // These are entries 2 and 5 of kRows, hence the two false values in expected; the four true ones
  // are the defaults of LoadResult.
  load_.prefs.emailEnabled = false;
  load_.prefs.jobSignoff = false;
  WidgetTester t;
  open(t);
  for (const char* text :
       {"Notifications", "Notifications enabled", "Master switch for all alerts", "Channels",
        "How you receive alerts", "Push notifications", "Alerts on this device",
        "Email notifications", "Alerts sent to your account email", "Event types",
        "Portal activity for owners and admins", "Quote accepted", "Quote declined",
        "Job completion sign-off"})
    EXPECT_TRUE(t.exists(find::text(text))) << text;
  const bool expected[] = {true, true, false, true, true, false};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(on(t, kRows[i]), expected[i]) << kRows[i];
    EXPECT_TRUE(enabled(t, kRows[i])) << kRows[i];
  }
}

TEST_F(NotificationSettingsScreenTest, TheMasterSwitchOffGreysTheOthersWithTheirValues) {
  load_.prefs.notificationsEnabled = false;
  // One governed value is off as well, to tell a greyed switch that keeps its own value from one
  // merely drawn as off.
  load_.prefs.quoteDeclined = false;
  WidgetTester t;
  open(t);
  EXPECT_TRUE(enabled(t, "notifications-enabled"));
  for (int i = 1; i < 6; ++i) EXPECT_FALSE(enabled(t, kRows[i])) << kRows[i];
  EXPECT_FALSE(on(t, "quote-declined"));
  EXPECT_TRUE(on(t, "push-enabled"));
  // A greyed switch must ignore the tap, so no save may be recorded.
  t.tap(toggleIn("push-enabled"));
  t.pumpAndSettle();
  EXPECT_TRUE(saves_.empty());

  t.tap(toggleIn("notifications-enabled"));
  t.pumpAndSettle();
  // Exactly one save: turning the master on must not write the governed flags again.
  EXPECT_EQ(saves_, (std::vector<std::pair<Flag, bool>>{{Flag::notificationsEnabled, true}}));
  for (int i = 1; i < 6; ++i) EXPECT_TRUE(enabled(t, kRows[i])) << kRows[i];
  EXPECT_FALSE(on(t, "quote-declined"));
}

// The switch moves at once and stays put whether the save succeeds or fails; the bar shows
// only while the save runs.
TEST_F(NotificationSettingsScreenTest, AChangeShowsAtOnceWithTheBarUntilItsSaveEnds) {
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "save fails" : "save succeeds");
    holdSave_ = true;
    // Both passes run in one fixture, so the save recorded by the first has to go before the
    // second compares the list.
    saves_.clear();
    WidgetTester t;
    open(t);
    t.tap(toggleIn("email-enabled"));
    // A single frame, since the save is still held and the state before it ends is what the next
    // checks look at.
    t.pump();
    EXPECT_FALSE(on(t, "email-enabled"));
    EXPECT_TRUE(t.exists(find::byKey(ValueKey("notification-settings-saving"))));
    EXPECT_EQ(saves_, (std::vector<std::pair<Flag, bool>>{{Flag::emailEnabled, false}}));
    if (fails)
      held_->completeError(std::make_exception_ptr(std::runtime_error("offline")));
    else
      held_->complete();
    t.pumpAndSettle();
    EXPECT_FALSE(t.exists(find::byKey(ValueKey("notification-settings-saving"))));
    EXPECT_FALSE(on(t, "email-enabled"));
  }
}

TEST_F(NotificationSettingsScreenTest, AFailedLoadOffersARetryAndNoSwitchToSave) {
  load_.error = "connection refused";
  WidgetTester t;
  open(t);
  EXPECT_TRUE(t.exists(find::text("Couldn't load your notification settings.")));
  EXPECT_FALSE(t.exists(toggleIn("push-enabled")));
  EXPECT_EQ(loads_, 1);

  load_.error.reset();
  // Differs from the default, so the check after the retry proves that the switches show the
  // second load's result.
  load_.prefs.pushEnabled = false;
  t.tap(find::byKey(ValueKey("notification-settings-retry")));
  t.pumpAndSettle();
  EXPECT_EQ(loads_, 2);
  EXPECT_FALSE(on(t, "push-enabled"));
  EXPECT_TRUE(saves_.empty());
}

}  // namespace
}  // namespace app
