// The time card drawn by the GTK renderer under the test X server, for an employee on lunch and
// for an administrator with corrections to decide, in the light and dark themes, saved as PNG
// files (BALTRUNE_SHOTS_DIR, else the build folder) for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "app/admin/time_card_screen.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/app.h"

namespace app {
namespace {

using namespace ui;
using base::DateTime;
using base::Json;

// Builds a row from JSON, as if it had come from the database, with a UTC time counted back from
// now. A null session leaves job_session_id out of the row altogether.
TimeCardPunchesRow punchAt(std::int64_t id, const std::string& type, int minutesAgo,
                           const char* session = nullptr) {
  Json row = {{"id", id},
              {"punch_type", type},
              {"punched_at", DateTime::nowUtc()
                                 .subtract(std::chrono::minutes(minutesAgo))
                                 .toIso8601String()}};
  if (session) row["job_session_id"] = session;
  return TimeCardPunchesRow(row);
}

// Fills only what the change request rows display. punchId is not set here, so these requests are
// not tied to a particular punch.
PunchEditRequest request(std::int64_t id, PunchEditKind kind, std::string status,
                         std::optional<std::string> type, std::optional<std::string> reason) {
  PunchEditRequest r;
  r.id = id;
  r.kind = kind;
  r.status = std::move(status);
  r.punchType = std::move(type);
  r.reason = std::move(reason);
  return r;
}

// Supplies ready answers for what the screen loads and leaves the punch and correction hooks
// empty, which is enough for a picture because nothing is tapped.
TimeCardScreenActions shown(bool admin) {
  // Punches run oldest first and end with an open lunch. Only that lunch carries a session, so its
  // row reads "Paused job timer" while the others invite a tap.
  const TimeCardStatus status = TimeCardService::instance().statusFromPunches(
      {punchAt(1, "clock_in", 250), punchAt(2, "break_start", 150), punchAt(3, "break_end", 135),
       punchAt(4, "lunch_start", 10, "S1")});
  TimeCardScreenActions a;
  a.isAdmin = [admin] { return admin; };
  a.timerState = [] {
    return ActiveJobTimerState{.localJobId = "JOB-7", .jobTitle = "Deck repair at the Olsens",
                               .sessionId = "S1", .pauseKind = "lunch", .isRunning = true,
                               .isPaused = true};
  };
  a.todayStatus = [status] { return base::Future<TimeCardStatus>::ready(status); };
  a.mine = [] {
    return base::Future<std::vector<PunchEditRequest>>::ready(
        {request(8, PunchEditKind::move, "pending", "clock_in", "Truck would not start"),
         request(7, PunchEditKind::add, "auto_approved", "break_end", "Forgot to punch back")});
  };
  // Given to the employee too, but the screen asks for this list only when isAdmin returns true.
  // Request 8 is in both lists, so an administrator sees it in two sections.
  a.pending = [] {
    return base::Future<std::vector<PunchEditRequest>>::ready(
        {request(9, PunchEditKind::remove, "pending", "clock_out", "Pressed by mistake"),
         request(8, PunchEditKind::move, "pending", "clock_in", "Truck would not start")});
  };
  return a;
}

std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath(TIME_CARD_OUTPUT_DIR), file);
}

// Fonts are registered before the first capture so that text and icon glyphs can be drawn. Without
// a display gtk_init_check returns false, and the assertion ends the test there.
TEST(TimeCardGuiTest, EmployeeAndAdminInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  for (bool admin : {false, true}) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
      const std::string name =
          std::string(admin ? "admin" : "employee") + (b == Brightness::dark ? "-dark" : "-light");
      SCOPED_TRACE(name);
      // Both themes are always passed and themeMode picks one. The administrator's picture is
      // taller, 1240 against 980, to make room for the requests to decide.
      auto shot = ui::testing::capture(
          App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
               .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
               .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
               .home = make<TimeCardScreen>(shown(admin))}),
          out("time-card-" + name + ".png"), {720.0, admin ? 1240.0 : 980.0});
      EXPECT_GT(shot.width, 0);
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
}

}  // namespace
}  // namespace app
