// The week and month tabs and the job calendar drawn by the GTK renderer under the test X server,
// over a few local jobs of this week, in the app's light and dark themes, saved as PNG files in
// the build folder for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "app/backend/sqlite/test_support.h"
#include "app/calendar/job_calendar_screen.h"
#include "app/jobs/jobs_calendar_tabs.h"
#include "app/services/identity/auth_service.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "base/time.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/app.h"
#include "engine/widgets/scaffold.h"

namespace app {
namespace {

using namespace ui;
using base::DateTime;

// Fills a local database with two clients and seven jobs around today, then draws the week tab,
// the month tab and the job calendar once in each brightness, which gives six PNG files. SetUp has
// to finish its inserts and set the organization before the first capture, because the calendar
// screen is handed no data, while the two tabs get their range and event days directly. The checks
// are coarse and only catch a picture that is empty or nearly of one colour; judging the layout is
// left to whoever opens the files.
std::string out(const std::string& file) {
  return base::testing::buildPath(JOB_CALENDAR_OUTPUT_DIR) + "/" + file;
}

class JobCalendarGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerAppFonts(appFontsDir(base::testing::sourceDir()));
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = "org-1", .role = "owner"});
    local_.db()
        .insert("local_clients", {{"client_id", "C1"},
                                  {"first_name", "Ann"},
                                  {"company_name", "Harbor Dental"},
                                  {"street", "12 Quay St"},
                                  {"city", "Portland"},
                                  {"state", "ME"}})
        .get();
    // The first client has a company and an address, this one just a personal name, so both kinds
    // of row are drawn. get() waits for the insert, so the rows are there before any picture is
    // taken.
    local_.db()
        .insert("local_clients", {{"client_id", "C2"}, {"first_name", "Bo"}, {"last_name", "Lee"}})
        .get();
    const DateTime now = DateTime::now();
    // The day is not kept within the month: on the 31st, an offset of 3 asks for day 34 and relies
    // on DateTime::local to carry it over.
    auto at = [&now](int dayOffset, int hour, int minute = 0) {
      return DateTime::local(now.year(), now.month(), now.day() + dayOffset, hour, minute)
          .microsecondsSinceEpoch();
    };
    // Each job has a different status. Four fall on today and the others on offsets 1, -2 and 3,
    // which the test's eventDays repeats, so change the two together.
    const struct {
      const char* id;
      const char* title;
      const char* status;
      const char* client;
      std::int64_t when;
      double hours;
    } jobs[] = {
        {"JOB101", "Compressor service", "in_progress", "C1", at(0, 8, 30), 2},
        {"JOB102", "Replace water heater", "pending", "C2", at(0, 11), 3.5},
        {"JOB103", "Annual inspection", "complete", "C1", at(0, 14, 15), 1},
        {"JOB104", "Thermostat swap", "cancelled", "C2", at(0, 16), 0.5},
        {"JOB105", "Duct cleaning", "accepted", "C1", at(1, 9), 4},
        {"JOB106", "Boiler start-up", "invoiced", "C2", at(-2, 10), 2},
        {"JOB107", "Estimate visit", "quote", "C1", at(3, 13), 1},
    };
    for (const auto& j : jobs)
      local_.db()
          .insert("local_jobs", {{"job_id", j.id},
                                 {"title", j.title},
                                 {"status", j.status},
                                 {"client_id", j.client},
                                 {"scheduled_date", j.when},
                                 {"estimated_hours", j.hours}})
          .get();
  }
  // The organization belongs to a shared instance and would otherwise still be set for the next
  // test.
  void TearDown() override { AuthService::instance().setOrganizationContext(std::nullopt); }

  // Both themes are passed and themeMode picks one; "jobs-week" in dark is saved as
  // jobs-week-dark.png.
  void shoot(const std::string& name, Brightness b, Widget root) {
    SCOPED_TRACE(name);
    auto shot = ui::testing::capture(
        App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
             .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
             .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
             .home = std::move(root)}),
        out(name + (b == Brightness::dark ? "-dark.png" : "-light.png")), {900, 720});
    EXPECT_GT(shot.width, 0);
    // Exactly eight colours still fails.
    EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
  }

  // The framework builds a new fixture for each test, so each starts with its own database object.
  testing::ManagedDatabase local_;
};

TEST_F(JobCalendarGuiTest, WeekAndMonthTabsAndTheCalendarInLightAndDark) {
  // Without a display nothing can be drawn, so the test ends here instead of failing at each
  // capture.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  const DateTime now = DateTime::now();
  // Today from midnight to 23:59, as the range shown selected.
  const DateRange today{DateTime::local(now.year(), now.month(), now.day()),
                        DateTime::local(now.year(), now.month(), now.day(), 23, 59)};
  std::vector<DateTime> eventDays;
  for (int offset : {-2, 0, 1, 3})
    eventDays.push_back(DateTime::local(now.year(), now.month(), now.day() + offset));
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const auto& theme = WexloomTheme::forBrightness(b);
    // The tabs are given a scaffold in the theme's background colour, while the calendar below is
    // drawn as its own screen.
    shoot("jobs-week", b,
          Scaffold({.body = JobsWeekTab({.range = today, .eventDays = eventDays}),
                    .backgroundColor = theme.primaryBackground()}));
    shoot("jobs-month", b,
          Scaffold({.body = JobsMonthTab({.range = today, .eventDays = eventDays}),
                    .backgroundColor = theme.primaryBackground()}));
    shoot("job-calendar", b, makeJobCalendarScreen());
  }
}

}  // namespace
}  // namespace app
