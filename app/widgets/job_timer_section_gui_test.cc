// The job timer section drawn by the GTK renderer under the test X server, light and dark: the
// idle, running and break cards over closed session cards, and the date picker a clock fix opens,
// saved as PNG files (BALTRUNE_SHOTS_DIR, else build/dev/shots) for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/sqlite/test_support.h"
#include "app/l10n/app_localizations.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/job_timer_section.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/testing/finders.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"

namespace app {
namespace {

using namespace ui;
using namespace std::chrono_literals;
using base::DateTime;

constexpr const char* kJob = "J1";
constexpr const char* kMe = "u1";

std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath(SHOTS_DIR), file);
}

std::string iso(const DateTime& t) {
  return t.toUtc().toIso8601String();
}

// Presses the button under `key`, as a click would.
void press(Element& root, const std::string& key) {
  auto buttons =
      findAll(root, find::descendant(find::byKey(ValueKey(key)), find::byKind("Button")));
  ASSERT_FALSE(buttons.empty()) << key;
  auto* button = static_cast<RenderElement*>(buttons.front())->propsAs<ButtonProps>();
  ASSERT_TRUE(button && button->gestures.onTap) << key;
  button->gestures.onTap();
}

class JobTimerSectionGuiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { registerAppFonts(appFontsDir(base::testing::sourceDir())); }

  // Every outside call answered here, so nothing reaches the backend or the user's real timer;
  // the date and time pickers of a clock fix stay the real ones.
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
    auto done = [] { return base::readyFuture(); };
    auto& s = JobTimerSectionServices::overrides();
    s.timerStart = [=](std::string, std::optional<std::string>, std::string, std::string) {
      return done();
    };
    s.timerPause = [=](std::string) { return done(); };
    s.timerResume = done;
    s.timerUndoPause = [=](std::int64_t) { return done(); };
    s.timerStop = done;
    s.timerRetargetSessionStart = [=](std::string, DateTime, std::int64_t) { return done(); };
    s.timerSyncFromWidget = [=](std::string, std::int64_t, std::optional<std::string>, std::string,
                                std::string) { return done(); };
    s.timerHydrate = [](std::string) { return base::Future<bool>::ready(false); };
    s.exchangeWithPeers = done;
    s.timerState = [] { return ActiveJobTimerState{}; };
    s.currentUserId = [] { return std::optional<std::string>(kMe); };
    s.canFixClock = [] { return true; };
    s.pickStageLabel = [](std::string, std::string, std::string) {
      return base::Future<std::optional<std::string>>::ready(std::nullopt);
    };
    s.pickPauseKind = [] { return base::Future<std::optional<std::string>>::ready(std::nullopt); };
    s.markTaskDone = [=](std::string, std::string) { return done(); };
    s.pushSessions = [] {};
    s.listSteps = [](std::string) { return base::Future<std::vector<JobTask>>::ready({}); };
    s.hydrateSteps = [=](std::string) { return done(); };
  }
  void TearDown() override { JobTimerSectionServices::overrides() = {}; }

  void session(const char* id, const DateTime& start, std::optional<DateTime> end,
               const char* notes, std::optional<std::int64_t> durationMs = std::nullopt) {
    local_.db()
        .insert("local_job_sessions",
                {{"session_id", id},
                 {"job_id", kJob},
                 {"technician_id", "tech_01"},
                 {"user_id", kMe},
                 {"start_time", iso(start)},
                 {"end_time", end ? sqlite::Value(iso(*end)) : sqlite::Value(nullptr)},
                 {"duration", durationMs ? sqlite::Value(*durationMs) : sqlite::Value(nullptr)},
                 {"notes", notes},
                 {"synced", 1}})
        .get();
  }
  void interval(const char* id, const char* type, const DateTime& start,
                std::optional<DateTime> end) {
    local_.db()
        .insert("local_job_intervals",
                {{"session_id", id},
                 {"start_time", start.millisecondsSinceEpoch()},
                 {"end_time",
                  end ? sqlite::Value(end->millisecondsSinceEpoch()) : sqlite::Value(nullptr)},
                 {"interval_type", type}})
        .get();
  }

  // Two closed sessions of earlier in the day, one with a stage label and a break inside.
  void closedSessions(const DateTime& now) {
    session("DONE000001", now.subtract(5h), now.subtract(3h), "Inspect", 6'300'000);
    interval("DONE000001", "work", now.subtract(5h), now.subtract(4h));
    interval("DONE000001", "lunch", now.subtract(4h), now.subtract(3h + 45min));
    interval("DONE000001", "work", now.subtract(3h + 45min), now.subtract(3h));
    session("DONE000002", now.subtract(7h), now.subtract(6h + 20min), "", 2'400'000);
    interval("DONE000002", "work", now.subtract(7h), now.subtract(6h + 20min));
  }

  Widget page(Brightness b) {
    return App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
                .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
                .localizationsDelegates = AppLocalizations::delegates(),
                .home = Scaffold({.body = SingleChildScrollView(
                                      {.child = JobTimerSection({.jobId = kJob,
                                                                 .clientId = "C1",
                                                                 .jobTitle = "Fence",
                                                                 .canOperate = true})})})});
  }

  testing::ManagedDatabase local_;
};

// The section finds an open session of the user's in the rows and shows it running or on break
// from them, so the clocks show a representative time rather than the seconds since the start.
TEST_F(JobTimerSectionGuiTest, TimerCardsSessionCardsAndTheClockFixInLightAndDark) {
  struct Case {
    std::string name;
    std::function<void(const DateTime& now)> rows;  // besides the closed sessions
    std::string press;                              // a button's key, pressed once it shows
    Finder shows;                                   // what the picture is of
  };
  const std::vector<Case> cases{
      {"idle", [](const DateTime&) {}, "", find::byKey(ValueKey("timer-idle"))},
      {"running",
       [this](const DateTime& now) {
         session("LIVE000001", now.subtract(42min), std::nullopt, "Replace condenser");
         interval("LIVE000001", "work", now.subtract(42min), std::nullopt);
       },
       "", find::byKey(ValueKey("timer-running"))},
      {"break",
       [this](const DateTime& now) {
         session("LIVE000001", now.subtract(54min), std::nullopt, "Replace condenser");
         interval("LIVE000001", "work", now.subtract(54min), now.subtract(12min));
         interval("LIVE000001", "break", now.subtract(12min), std::nullopt);
       },
       "", find::byKey(ValueKey("timer-break"))},
      // A closed session's fix opens the start date first.
      {"clock-edit", [](const DateTime&) {}, "fix-times-DONE000001",
       find::text("When did it start?")},
  };
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    for (const Case& c : cases) {
      const std::string name = "job-timer-" + c.name + (b == Brightness::dark ? "-dark" : "-light");
      SCOPED_TRACE(name);
      local_.db().rawDelete("DELETE FROM local_job_sessions").get();
      local_.db().rawDelete("DELETE FROM local_job_intervals").get();
      const DateTime now = DateTime::fromMillisecondsSinceEpoch(
          DateTime::now().millisecondsSinceEpoch() / 1000 * 1000);
      closedSessions(now);
      c.rows(now);
      bool shown = false;
      auto during = [&](Element& root) {
        if (!c.press.empty()) {
          press(root, c.press);
          ui::testing::spinFrames(25);
        }
        shown = !findAll(root, c.shows).empty();
      };
      auto shot = ui::testing::capture(page(b), out(name + ".png"), {420, 1180}, during);
      EXPECT_TRUE(shown) << "the section never reached the state pictured";
      EXPECT_GT(shot.width, 0);
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
}

}  // namespace
}  // namespace app
