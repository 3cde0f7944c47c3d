// The jobs page's search tab drawn by the GTK renderer under the test X server, with scheduled,
// unscheduled and invoiced jobs, in the app's light and dark themes, saved as PNG files in the
// build folder for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/jobs/jobs/jobs_widget.h"
#include "app/l10n/app_localizations.h"
#include "app/services/identity/auth_service.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/app.h"
#include "engine/widgets/scaffold.h"

namespace app {
namespace {

using namespace ui;

std::string out(const std::string& file) {
  return base::testing::buildPath(JOBS_PAGE_OUTPUT_DIR) + "/" + file;
}

// Draws the same four jobs once per theme. The checks only catch an empty or nearly flat picture;
// the look itself is left to whoever opens the files.
TEST(JobsPageGuiTest, TheSearchTabInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  // The service is a singleton, so this context would outlast the test; the last line clears it
  // again.
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = "org-1", .role = "owner"});
  testing::ManagedDatabase local;
  local.db()
      .insert("local_clients", {{"client_id", "C1"},
                                {"first_name", "Ann"},
                                {"last_name", "Zeller"},
                                {"company_name", "Zeller Roofing"},
                                {"synced", 1}})
      .get();
  // Each row covers a different drawing case: JOB001 has neither date nor hours, JOB002 has both
  // and the invoiced badge, JOB003 has an empty title and so falls back in its title line, and
  // JOB004 has no client.
  struct Row {
    const char* id;
    const char* title;
    const char* client;
    std::optional<std::int64_t> scheduled;
    int invoiced;
    std::optional<double> hours;
  } rows[] = {
      {"JOB001", "Leak check after storm", "C1", std::nullopt, 0, std::nullopt},
      {"JOB002", "Replace gutters", "C1",
       base::DateTime::local(2026, 12, 14, 9, 30).microsecondsSinceEpoch(), 1, 3.5},
      {"JOB003", "", "C1", base::DateTime::local(2026, 12, 15, 13).microsecondsSinceEpoch(), 0, 1},
      {"JOB004", "Furnace tune-up", "",
       base::DateTime::local(2026, 12, 16, 8).microsecondsSinceEpoch(), 0, std::nullopt},
  };
  // A missing date or estimate is stored as NULL, not as 0. The scheduled dates go in as
  // microseconds while created_at is in milliseconds; the row's date conversion accepts either
  // unit for the schedule.
  for (const auto& r : rows) {
    local.db()
        .insert(
            "local_jobs",
            {{"job_id", r.id},
             {"title", r.title},
             {"client_id", r.client},
             {"status", "pending"},
             {"scheduled_date", r.scheduled ? sqlite::Value(*r.scheduled) : sqlite::Value(nullptr)},
             {"created_at", base::DateTime::local(2026, 12, 1, 7).millisecondsSinceEpoch()},
             {"estimated_hours", r.hours ? sqlite::Value(*r.hours) : sqlite::Value(nullptr)},
             {"is_invoiced", r.invoiced},
             {"synced", 1}})
        .get();
  }
  // Offline keeps afterFirstFrame() from starting a sync, and the ready, empty set of days lets
  // the reload go straight on to the rows. The rows themselves still come from the local database,
  // as no getJobs hook is set.
  JobsPageServices services{
      .daysWithJobs =
          [](base::DateTime, base::DateTime) {
            return base::Future<std::set<base::DateTime>>::ready({});
          },
      .isOnline = [] { return false; },
  };
  // Both themes are handed to the app in each pass and themeMode picks one; only the scaffold's
  // background is taken directly from the theme under test.
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    SCOPED_TRACE(name);
    const auto& theme = WexloomTheme::forBrightness(b);
    auto shot = ui::testing::capture(
        App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
             .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
             .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
             .localizationsDelegates = AppLocalizations::delegates(),
             .home = Scaffold({.body = make<JobsWidget>(std::nullopt, services),
                               .backgroundColor = theme.primaryBackground()})}),
        out("jobs-search-" + name + ".png"), {900, 640});
    EXPECT_GT(shot.width, 0);
    // Counts distinct colours: a picture with only a background and a few flat areas would stay at
    // 8 or fewer.
    EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
  }
  AuthService::instance().setOrganizationContext(std::nullopt);
}

}  // namespace
}  // namespace app
