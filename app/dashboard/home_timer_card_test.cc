// The home screen's timer card headless over the app's timer service: what it shows running,
// paused and untitled, that it ticks once a second only while the timer runs, that two quick taps
// pause once, and that a card gone during a pause leaves its state alone.
#include "app/dashboard/home_timer_card.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <memory>

#include "app/backend/sqlite/test_support.h"
#include "app/l10n/app_localizations.h"
#include "app/services/timer/active_job_timer_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/time.h"
#include "engine/core/builders.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

using namespace ui;
using base::DateTime;

constexpr std::int64_t kMinute = 60'000;
const std::uint32_t kPlay = 0xe037, kPause = 0xe034;

class HomeTimerCardTest : public ::testing::Test {
 protected:
  void SetUp() override { ActiveJobTimerService::instance().resetForTesting(prefs_); }
  void TearDown() override { ActiveJobTimerService::instance().resetForTesting(nullptr); }

  void timer(std::optional<std::string> title, bool running, std::int64_t accumulatedMs) {
    ActiveJobTimerState state;
    state.localJobId = "JOB-7";
    state.sessionId = "live";
    state.jobTitle = std::move(title);
    state.isRunning = running;
    state.isPaused = !running;
    state.accumulatedMs = accumulatedMs;
    if (running) state.startedAt = DateTime::now();
    prefs_->setString(ActiveJobTimerService::kPrefKey, state.toJsonText()).get();
    ActiveJobTimerService::instance().initialize().get();
  }

  void show(WidgetTester& t) {
    auto shown = shown_;
    auto taps = taps_;
    t.pumpWidget(App({
        .theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
        .localizationsDelegates = AppLocalizations::delegates(),
        .home = Scaffold({.body = ValueListenableBuilder<bool>(
                              {.valueListenable = shown,
                               .builder =
                                   [taps](BuildContext&, const bool& on, const Widget&) {
                                     return on ? make<HomeTimerCard>([taps] { ++*taps; })
                                               : SizedBoxShrink();
                                   }})}),
    }));
  }
  static std::string elapsed(WidgetTester& t) {
    return t.props<RawTextProps>(find::byKey(ValueKey("home-timer-elapsed"))).text;
  }
  std::int64_t breaks() {
    return local_.db()
        .rawQuery("SELECT COUNT(*) AS n FROM local_job_intervals WHERE interval_type = 'break'")
        .get()
        .front()["n"]
        .asInteger();
  }
  static void drain(WidgetTester& t) {
    for (int i = 0; i < 100; ++i) g_main_context_iteration(nullptr, FALSE);
    t.pump();
  }

  // The pause writes the session's intervals on the database's own thread, as on a device.
  testing::ManagedDatabase local_;
  std::shared_ptr<prefs::InMemoryPreferences> prefs_ =
      std::make_shared<prefs::InMemoryPreferences>();
  std::shared_ptr<ValueNotifier<bool>> shown_ = std::make_shared<ValueNotifier<bool>>(true);
  std::shared_ptr<int> taps_ = std::make_shared<int>(0);
};

TEST_F(HomeTimerCardTest, RunningItTicksOnceASecond) {
  WidgetTester t;
  timer("Boiler repair", true, 59 * kMinute + 58'000);
  show(t);
  EXPECT_TRUE(t.exists(find::text("Boiler repair")));
  EXPECT_TRUE(t.exists(find::text("Timer running")));
  EXPECT_TRUE(t.exists(find::icon(kPause)));
  EXPECT_EQ(elapsed(t), "00:59:58");
  t.pump(std::chrono::seconds(1));
  EXPECT_EQ(elapsed(t), "00:59:59");
  t.pump(std::chrono::seconds(1));
  EXPECT_EQ(elapsed(t), "01:00:00");
  t.tap(find::text("Boiler repair"));
  EXPECT_EQ(*taps_, 1) << "the card's own tap goes to the home screen";
}

TEST_F(HomeTimerCardTest, PausedOrUntitledItShowsSoAndDoesNotTick) {
  WidgetTester t;
  timer("   ", false, 5 * kMinute);
  // The service keeps a clock watch of its own; the card adds nothing while paused.
  const std::size_t serviceTimers = t.clock().pendingTimerCount();
  show(t);
  EXPECT_TRUE(t.exists(find::text("Active job")));
  EXPECT_TRUE(t.exists(find::text("Timer paused")));
  EXPECT_TRUE(t.exists(find::icon(kPlay)));
  EXPECT_EQ(t.clock().pendingTimerCount(), serviceTimers);
  t.pump(std::chrono::minutes(3));
  EXPECT_EQ(elapsed(t), "00:05:00");
}

TEST_F(HomeTimerCardTest, ResumingStartsTheTickerAndPausingStopsIt) {
  WidgetTester t;
  timer("Roof", false, 10'000);
  show(t);
  const std::size_t idle = t.clock().pendingTimerCount();
  t.tap(find::byKey(ValueKey("home-timer-toggle")));
  t.pumpUntil([&] { return t.exists(find::text("Timer running")); }, "running");
  drain(t);
  EXPECT_GT(t.clock().pendingTimerCount(), idle);
  EXPECT_EQ(elapsed(t), "00:00:10");
  t.pump(std::chrono::seconds(1));
  EXPECT_EQ(elapsed(t), "00:00:11");

  // Paused from elsewhere: the card hears of it and stops ticking.
  ActiveJobTimerService::instance().pause("break").get();
  t.pump();
  EXPECT_TRUE(t.exists(find::text("Timer paused")));
  const std::string frozen = elapsed(t);
  t.pump(std::chrono::seconds(5));
  EXPECT_EQ(elapsed(t), frozen);
}

TEST_F(HomeTimerCardTest, TwoQuickTapsPauseOnce) {
  WidgetTester t;
  timer("Roof", true, 0);
  show(t);
  // Two clicks delivered in one turn of the main loop, before the first pause is back.
  const auto press =
      t.props<ButtonProps>(find::byKey(ValueKey("home-timer-toggle"))).gestures.onTap;
  press();
  press();
  drain(t);
  t.pumpAndSettle();
  EXPECT_TRUE(ActiveJobTimerService::instance().state().isPaused);
  EXPECT_TRUE(t.exists(find::text("Timer paused")));
  EXPECT_EQ(breaks(), 1) << "one pause wrote one break";
  // The button is back once the pause is done.
  t.tap(find::byKey(ValueKey("home-timer-toggle")));
  drain(t);
  EXPECT_FALSE(ActiveJobTimerService::instance().state().isPaused);
}

TEST_F(HomeTimerCardTest, ACardGoneDuringAPauseLeavesItsStateAlone) {
  WidgetTester t;
  timer("Roof", true, 0);
  show(t);
  t.tap(find::byKey(ValueKey("home-timer-toggle")));
  shown_->setValue(false);
  t.pump();
  drain(t);
  t.pumpAndSettle();
  EXPECT_TRUE(t.errors().empty()) << t.errors().front();
  EXPECT_TRUE(ActiveJobTimerService::instance().state().isPaused) << "the pause itself went on";
}

}  // namespace
}  // namespace app
