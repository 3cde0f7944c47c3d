// The job page's time card headless over a scratch local database: the lines and the bar for the
// estimate and the sessions, the suggestion from similar jobs, the job's own running or paused
// timer counted in each second (another job's adds nothing and ticks nothing), reloads on a new
// refresh count only, and a failed load that keeps the last figures.
#include "app/jobs/job_time_comparison_widget.h"

#include <gtest/gtest.h>
#include <glib.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/sqlite/test_support.h"
#include "app/l10n/app_localizations.h"
#include "app/services/timer/active_job_timer_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/time.h"
#include "engine/core/builders.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

using namespace ui;
using base::DateTime;

constexpr std::int64_t kHour = 3'600'000;
constexpr std::int64_t kMinute = 60'000;

// Gives each test an emptied database, a timer service reset onto in-memory preferences and one
// earlier job for suggestions. Tests write rows with job(), session() and timer(), then mount or
// update the card with show().
class JobTimeCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* table : {"local_jobs", "local_job_sessions"})
      db().rawDelete(std::string("DELETE FROM ") + table).get();
    // The service is one shared instance, so a timer left by another test would otherwise be
    // counted here.
    ActiveJobTimerService::instance().resetForTesting(prefs_);
    // Earlier jobs called "Boiler repair …": sessions of 1 h and 2 h count, one of 0 does not.
    job("JOB-OLD", "Boiler repair annual", sqlite::Value());
    session("JOB-OLD", kHour);
    session("JOB-OLD", 2 * kHour);
    // The mean of 1 h and 2 h is the 1.5 h the tests look for; counting this row too would bring
    // it down to 1.0 h.
    session("JOB-OLD", 0);
  }
  // Detaches the shared service from this fixture's preferences before they go.
  void TearDown() override { ActiveJobTimerService::instance().resetForTesting(nullptr); }

  sqlite::Database& db() { return local_.db(); }
  // Waits for the insert, so the row is there before a card can ask for it.
  void job(const std::string& id, const std::string& title, sqlite::Value estimate) {
    db().insert("local_jobs", {{"job_Id", id}, {"title", title}, {"estimated_hours", estimate}})
        .get();
  }
  void session(const std::string& jobId, std::int64_t durationMs) {
    // The counter gives every row its own session id, so one job can have several sessions.
    db().insert("local_job_sessions", {{"session_id", "s" + std::to_string(++sessions_)},
                                       {"job_id", jobId},
                                       {"duration", durationMs}})
        .get();
  }
  // The saved timer, as the timer screens leave it, loaded into the service.
  void timer(const std::string& jobId, bool running, std::int64_t accumulatedMs) {
    ActiveJobTimerState state;
    state.localJobId = jobId;
    state.sessionId = "live";
    state.isRunning = running;
    state.isPaused = !running;
    state.accumulatedMs = accumulatedMs;
    // Only a running timer has a start; a paused one is described by its banked time alone.
    if (running) state.startedAt = DateTime::now();
    // The state must be stored before initialize() is called, which reads it back from the
    // preferences.
    prefs_->setString(ActiveJobTimerService::kPrefKey, state.toJsonText()).get();
    ActiveJobTimerService::instance().initialize().get();
  }

  // What the page passes the card; a change rebuilds the same card with the new values.
  struct Params {
    std::string jobId;
    std::optional<std::string> title;
    std::int64_t token = 0;
    int generation = 0;  // a rebuild with the same values
    // Takes `generation` in as well, so two Params with the same job, title and token still
    // compare unequal after another show().
    bool operator==(const Params&) const = default;
  };
  // The first call mounts the app; later calls put new Params into the notifier, and the same card
  // is updated through its builder. The brightness therefore has an effect only on the mounting
  // call.
  void show(WidgetTester& t, Params p, Brightness brightness = Brightness::light) {
    // Counts on from the value now held, whatever generation the caller passed.
    p.generation = params_->value().generation + 1;
    params_->setValue(std::move(p));
    if (mounted_) {
      t.pump();
      return;
    }
    mounted_ = true;
    auto params = params_;
    t.pumpWidget(App({
        .theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
        .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
        .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
        .localizationsDelegates = AppLocalizations::delegates(),
        .home = Scaffold(
            {.body = Padding(
                 {.padding = EdgeInsets::all(16),
                  .child = ValueListenableBuilder<Params>(
                      {.valueListenable = params,
                       .builder = [](BuildContext&, const Params& v, const Widget&) {
                         return JobTimeComparisonWidget(v.jobId, v.title, v.token);
                       }})})}),
    }));
  }
  static bool shows(WidgetTester& t, const std::string& text) {
    return t.exists(find::text(text));
  }
  // Pumps until the text appears; the text is also passed along to name what was being waited for.
  static void waitFor(WidgetTester& t, const std::string& text) {
    t.pumpUntil([&] { return shows(t, text); }, text);
  }
  // Lets the device's database answer anything still asked of it.
  static void drain(WidgetTester& t) {
    // The iterations do not block, so this ends even with nothing pending. It is used before
    // checks that something is absent or unchanged, which would prove little while an answer was
    // still on its way.
    for (int i = 0; i < 200; ++i) g_main_context_iteration(nullptr, FALSE);
    t.pump();
  }
  static const ProgressProps& bar(WidgetTester& t) {
    return t.props<ProgressProps>(find::byKey(ValueKey(kJobTimeBarKey)));
  }

  testing::ManagedDatabase local_;
  std::shared_ptr<prefs::InMemoryPreferences> prefs_ = std::make_shared<prefs::InMemoryPreferences>();
  int sessions_ = 0;
  // The "?" is a placeholder: show() replaces it before the card is first mounted.
  std::shared_ptr<ValueNotifier<Params>> params_ = std::make_shared<ValueNotifier<Params>>(Params{"?"});
  // Tells show() whether to mount or update; a test that makes a second tester must set it back to
  // false.
  bool mounted_ = false;
};

// Runs one table of estimates, sessions and titles through a newly mounted card and compares its
// lines, bar value, colour and percentage.
TEST_F(JobTimeCardTest, LinesAndBarFollowTheEstimateAndTheSessions) {
  const auto& light = WexloomTheme::forBrightness(Brightness::light);
  struct Case {
    const char* name;
    sqlite::Value estimate;
    std::vector<std::int64_t> sessions;
    std::optional<std::string> title;
    std::vector<std::string> lines;    // shown
    std::vector<std::string> missing;  // not shown
    // The bar's value is the capped one, while barLabel holds the uncapped percentage.
    std::optional<double> barValue;    // none: no bar
    Color barColor = Color(0);
    std::string barLabel;
  };
  // Worked figures: 1 h and 30 min against 2.0 h is 5,400,000 / 7,200,000 = 0.75. 3 h against 2.0
  // h is 1.5, so the bar stands at 1.0 in the error colour under "150%". An estimate of 0 hides
  // the suggestion but gives no ratio, hence no bar. One session of 0 ms loads as 0, not as none,
  // so it has an "Actual" line and a bar at 0%.
  const Case cases[] = {
      {"nothing yet, similar jobs suggest", sqlite::Value(), {}, "Boiler repair",
       {"Total Job Time: 0h 0m", "Suggested from similar jobs: 1.5h"},
       {"Actual: 0h 0m"}, std::nullopt},
      {"the job's own sessions are not similar jobs", sqlite::Value(), {4 * kHour}, "Boiler repair",
       {"Actual: 4h 0m", "Suggested from similar jobs: 1.5h"}, {}, std::nullopt},
      {"nothing and no title", sqlite::Value(), {}, std::nullopt,
       {"Total Job Time: 0h 0m"}, {"Suggested from similar jobs: 1.5h"}, std::nullopt},
      {"a title without similar jobs", sqlite::Value(), {}, "Roof",
       {"Total Job Time: 0h 0m"}, {"Suggested from similar jobs: 1.5h"}, std::nullopt},
      {"three quarters", sqlite::Value(2.0), {kHour, 30 * kMinute}, "Boiler repair",
       {"Total Job Time: 1h 30m", "Estimated: 2.0h", "Actual: 1h 30m"},
       {"Suggested from similar jobs: 1.5h"}, 0.75, light.primary(), "75%"},
      {"over the estimate", sqlite::Value(2.0), {3 * kHour}, "Boiler repair",
       {"Estimated: 2.0h", "Actual: 3h 0m"}, {}, 1.0, light.error(), "150%"},
      {"estimate 0", sqlite::Value(0.0), {kHour}, "Boiler repair",
       {"Estimated: 0.0h", "Actual: 1h 0m"}, {"Suggested from similar jobs: 1.5h"}, std::nullopt},
      {"estimate kept as text", sqlite::Value(" 2.5 "), {}, "Boiler repair",
       {"Estimated: 2.5h"}, {"Suggested from similar jobs: 1.5h"}, std::nullopt},
      {"sessions adding up to 0", sqlite::Value(2.0), {0}, std::nullopt,
       {"Estimated: 2.0h", "Actual: 0h 0m"}, {}, 0.0, light.primary(), "0%"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh id for each case keeps the sessions of earlier cases out of its total.
    const std::string id = "JOB-" + std::to_string(++n);
    // The stored job gets a title even where the card is given none, so a missing suggestion comes
    // from the card's missing title.
    job(id, c.title.value_or("Boiler repair"), c.estimate);
    for (std::int64_t d : c.sessions) session(id, d);
    WidgetTester t;
    // The tester is new for this case, so show() has to mount the app again.
    mounted_ = false;
    show(t, {id, c.title, 0});
    waitFor(t, c.lines.front());
    // The lines in `missing` can be checked only after all answers are in; before that they would
    // be absent anyway.
    drain(t);
    for (const auto& line : c.lines) EXPECT_TRUE(shows(t, line)) << line;
    for (const auto& line : c.missing) EXPECT_FALSE(shows(t, line)) << line;
    const bool hasBar = t.exists(find::byKey(ValueKey(kJobTimeBarKey)));
    EXPECT_EQ(hasBar, c.barValue.has_value());
    // Guarded by both conditions, because reading a bar that is not there, or an empty expected
    // value, would break off the run instead of reporting the mismatch above.
    if (hasBar && c.barValue) {
      EXPECT_DOUBLE_EQ(*bar(t).value, *c.barValue);
      EXPECT_EQ(bar(t).color, c.barColor);
      EXPECT_EQ(bar(t).backgroundColor, light.alternate());
      EXPECT_EQ(bar(t).minHeight, 12);
      EXPECT_TRUE(shows(t, c.barLabel));
    }
  }
}

TEST_F(JobTimeCardTest, WithoutAJobIdNothingIsLoadedOrShown) {
  // A job and a session are stored under the empty id on purpose: if the card did query, it would
  // find figures and show text.
  job("", "Boiler repair", sqlite::Value(2.0));
  session("", kHour);
  WidgetTester t;
  show(t, {"", "Boiler repair", 0});
  drain(t);
  // No text at all means that build took its empty branch.
  EXPECT_FALSE(t.exists(find::byKind("Text")));
}

// Follows one running timer over a minute's turn and a percentage step, then through its stop.
TEST_F(JobTimeCardTest, TheJobsOwnTimerIsCountedInEverySecond) {
  job("JOB-T", "Boiler repair", sqlite::Value(2.0));
  session("JOB-T", kHour);
  WidgetTester t;
  // 30 min 59 s banked and running: one second later the minute turns.
  timer("JOB-T", true, 30 * kMinute + 59'000);
  show(t, {"JOB-T", "Boiler repair", 0});
  waitFor(t, "Actual: 1h 30m");
  EXPECT_TRUE(shows(t, "Total Job Time: 1h 30m"));
  // 1 h stored and 30 min 59 s banked make 5,459,000 ms; over 7,200,000 ms that is 75.8%, rounded
  // to 76%.
  EXPECT_TRUE(shows(t, "76%"));
  t.pump(std::chrono::seconds(1));
  // One second more makes 5,460,000 ms, which is exactly 1 h 31 min.
  EXPECT_TRUE(shows(t, "Actual: 1h 31m"));
  EXPECT_TRUE(shows(t, "Total Job Time: 1h 31m"));
  t.pump(std::chrono::seconds(72));
  // 72 seconds on, the total is 5,532,000 ms, or 76.8%, rounded to 77%.
  EXPECT_TRUE(shows(t, "77%"));

  // Stopped: the stored sessions again, and no ticker left.
  ActiveJobTimerService::instance().stop().get();
  t.pump();
  // The refresh count has not changed, so this is the hour loaded at the start, now without live
  // time: half of the 2 h estimate.
  EXPECT_TRUE(shows(t, "Actual: 1h 0m"));
  EXPECT_TRUE(shows(t, "50%"));
  EXPECT_FALSE(t.clock().hasPendingTimers());
}

TEST_F(JobTimeCardTest, APausedTimerCountsItsBankedTimeAndKeepsTicking) {
  job("JOB-P", "Boiler repair", sqlite::Value(2.0));
  session("JOB-P", kHour);
  WidgetTester t;
  // Saved as paused, with 30 minutes banked and no start time.
  timer("JOB-P", false, 30 * kMinute);
  show(t, {"JOB-P", std::nullopt, 0});
  waitFor(t, "Actual: 1h 30m");
  // A paused timer still belongs to the job, so the card keeps its ticker.
  EXPECT_TRUE(t.clock().hasPendingTimers());
  t.pump(std::chrono::minutes(5));
  // Five minutes of ticks rebuild the card but add nothing, as time does not accrue during a
  // pause.
  EXPECT_TRUE(shows(t, "Actual: 1h 30m"));
}

TEST_F(JobTimeCardTest, AnotherJobsTimerAddsNothingAndStartsNoTicker) {
  job("JOB-A", "Boiler repair", sqlite::Value(2.0));
  session("JOB-A", kHour);
  WidgetTester t;
  timer("JOB-OTHER", true, 30 * kMinute);
  // The timer service watches the clock while its timer runs; the card must add nothing to that.
  const std::size_t serviceTimers = t.clock().pendingTimerCount();
  show(t, {"JOB-A", std::nullopt, 0});
  waitFor(t, "Actual: 1h 0m");
  // Lets late answers and their rebuilds happen first, so that a ticker started by them would be
  // counted too.
  drain(t);
  EXPECT_EQ(t.clock().pendingTimerCount(), serviceTimers);
  t.pump(std::chrono::minutes(5));
  // The other timer has run on for five minutes, yet this job's total is still its stored hour.
  EXPECT_TRUE(shows(t, "Actual: 1h 0m"));

  // The timer moves to this job while the card shows: the card hears of it and starts ticking.
  timer("JOB-A", true, 0);
  ActiveJobTimerService::instance().retargetClient("C-9").get();
  t.pump(std::chrono::minutes(2));
  // The timer now starts from 0 banked, so two minutes on top of the stored hour give 1h 2m.
  EXPECT_TRUE(shows(t, "Actual: 1h 2m"));
  EXPECT_GT(t.clock().pendingTimerCount(), serviceTimers);
}

// Tells apart the three kinds of update: same values, a new refresh count and a new job id.
TEST_F(JobTimeCardTest, ANewRefreshCountOrJobReloadsTheFigures) {
  job("JOB-R", "Boiler repair", sqlite::Value(2.0));
  job("JOB-S", "Roof", sqlite::Value(1.0));
  session("JOB-R", kHour);
  session("JOB-S", 15 * kMinute);
  WidgetTester t;
  show(t, {"JOB-R", "Boiler repair", 0});
  waitFor(t, "Actual: 1h 0m");

  // A session lands meanwhile; the same count shows what was loaded.
  session("JOB-R", 30 * kMinute);
  // A rebuild with equal job and count does reach didUpdateWidget, but must not start a load.
  show(t, {"JOB-R", "Boiler repair", 0});
  drain(t);
  EXPECT_TRUE(shows(t, "Actual: 1h 0m"));

  // With just the count raised the new session is read: 1 h and 30 min over 2 h is 75%.
  show(t, {"JOB-R", "Boiler repair", 1});
  waitFor(t, "Actual: 1h 30m");
  EXPECT_TRUE(shows(t, "75%"));

  // The count stays at 1, so it is the new job id that causes this load: 15 min of 1 h is 25%.
  show(t, {"JOB-S", "Roof", 1});
  waitFor(t, "Actual: 0h 15m");
  EXPECT_TRUE(shows(t, "Estimated: 1.0h"));
  EXPECT_TRUE(shows(t, "25%"));
}

TEST_F(JobTimeCardTest, AFailedLoadKeepsTheLastFigures) {
  job("JOB-F", "Boiler repair", sqlite::Value(2.0));
  session("JOB-F", kHour);
  WidgetTester t;
  show(t, {"JOB-F", "Boiler repair", 0});
  waitFor(t, "Actual: 1h 0m");
  // Renaming the table makes the query for sessions fail, while the jobs table can still be read.
  // The load thus breaks off after part of its work, and that part must not reach the card.
  db().execute("ALTER TABLE local_job_sessions RENAME TO gone").get();
  show(t, {"JOB-F", "Boiler repair", 1});
  // The card looks the same before and after the failure, so the reported error is the sign that
  // the load has ended.
  t.pumpUntil([&] { return !t.errors().empty(); }, "the load's error");
  // The missing table's name in the message shows that it is this failure and not some other.
  EXPECT_NE(t.takeErrors().front().find("local_job_sessions"), std::string::npos);
  EXPECT_TRUE(shows(t, "Estimated: 2.0h"));
  EXPECT_TRUE(shows(t, "Actual: 1h 0m"));
  // Still 1 h of 2 h, from the load before the rename.
  EXPECT_TRUE(shows(t, "50%"));
}

// Pictures of the card (under and over the estimate, and with a suggestion), both themes, painted
// by the engine's layout for a developer to look at (BALTRUNE_SHOTS_DIR, else a temporary folder).
TEST_F(JobTimeCardTest, PicturesOfTheCard) {
  // The title differs from the "Boiler repair" passed to the cards, so these sessions stay out of
  // the suggestion, which is to remain 1.5 h from the earlier job.
  job("JOB-U", "Boiler service", sqlite::Value(2.0));
  job("JOB-O", "Boiler service", sqlite::Value(2.0));
  job("JOB-N", "Boiler repair", sqlite::Value());
  // 90 minutes of 2 h fills the bar to 75%, and the 3 h below give 150%.
  session("JOB-U", 90 * kMinute);
  session("JOB-O", 3 * kHour);
  const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
  // A variable that is set but empty counts as not set.
  const std::string folder = dir && *dir ? dir : ::testing::TempDir();
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    // Each theme gets its own tester, as the app is mounted from the start with its theme mode.
    WidgetTester t({.size = {420, 360}});
    t.pumpWidget(App({
        .theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
        .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
        .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
        .localizationsDelegates = AppLocalizations::delegates(),
        .home = Scaffold({.body = Padding(
                              {.padding = EdgeInsets::all(16),
                               .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                .spacing = 24,
                                                .children = {
                                                    JobTimeComparisonWidget("JOB-U", "Boiler repair", 0),
                                                    JobTimeComparisonWidget("JOB-O", "Boiler repair", 0),
                                                    JobTimeComparisonWidget("JOB-N", "Boiler repair", 0),
                                                }})})}),
    }));
    // The three cards load on their own, so one text from each is awaited; a picture taken sooner
    // could lack a card.
    waitFor(t, "150%");
    waitFor(t, "Suggested from similar jobs: 1.5h");
    waitFor(t, "75%");
    const std::string path =
        folder + "/job-time-card-" + (b == Brightness::dark ? "dark" : "light") + ".png";
    // The theme is part of the file name, so the dark picture does not overwrite the light one.
    EXPECT_TRUE(EngineLayout::of(t.binding())->tree().writePng(path)) << path;
  }
}

}  // namespace
}  // namespace app
