// The timesheet screen drawn by the GTK renderer under the test X server, in the app's light and
// dark themes, with the detail on, saved as PNG files
// (BALTRUNE_SHOTS_DIR, else the build folder) for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "app/admin/timesheet_screen.h"
#include "app/services/timesheets/timesheet_service.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/testing/finders.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using namespace ui;
using base::DateTime;

// Replaces only the loading of summaries. The days are counted from the requested week start, so
// the entries fall in whichever week the screen shows.
class ShownTimesheets : public TimesheetService {
 public:
  base::Future<std::vector<TechnicianSummary>> buildSummaries(DateTime start, DateTime) override {
    // Builds each time from calendar fields instead of adding 24-hour steps, so 7:00 stays 7:00
    // across a clock change. It relies on DateTime::local to carry days past the month's end: a
    // week starting on the 30th asks for day 34.
    auto day = [start](int d, int hour, int minute = 0) {
      return DateTime::local(start.year(), start.month(), start.day() + d, hour, minute);
    };
    auto session = [](std::string title, DateTime from, std::optional<DateTime> to, int minutes) {
      return TimesheetEntry{
          .title = std::move(title), .startTime = from, .endTime = to, .durationMinutes = minutes};
    };
    std::vector<TechnicianSummary> out;
    TechnicianSummary ana{.name = "Ana Ruiz", .hourlyRate = *Money::parse("28.50")};
    // Five entries of 540 minutes make 45 hours, latest day first. Each spans 7:00 to 16:30, which
    // is 570 minutes, so the picture shows a duration shorter than its times.
    for (int d = 4; d >= 0; --d) {
      ana.entries.push_back(session(d % 2 ? "Boiler swap, Lakeview Apts" : "Panel upgrade",
                                    day(d, 7), day(d, 16, 30), 540));
    }
    TechnicianSummary ben{.name = "Ben Okafor", .hourlyRate = *Money::parse("24")};
    // No end time, so the detail also draws a session that is still open.
    ben.entries.push_back(session("Fence repair", day(2, 9), std::nullopt, 95));
    ben.entries.push_back(session("Gate install", day(1, 8), day(1, 15, 45), 435));
    TechnicianSummary none{.name = "Unassigned"};
    none.entries.push_back(session("Job #1042", day(0, 10), day(0, 11), 60));
    out = {ana, ben, none};
    co_return out;
  }
};

std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath(TIMESHEET_OUTPUT_DIR), file);
}

TEST(TimesheetGuiTest, TheWeekWithItsDetailInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // The check form returns false when there is no display, so the test stops with this hint; plain
  // gtk_init would end the whole process.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  // Declared outside the loop because the screens keep only a pointer to it.
  ShownTimesheets service;
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    SCOPED_TRACE(name);
    Widget screen = make<TimesheetScreen>(&service);
    auto shot = ui::testing::capture(
        App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
             .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
             .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
             .home = screen}),
        out("timesheet-" + name + ".png"), {1000, 820}, [](Element& root) {
          // The key sits on the Switch, while the tap handler belongs to the Toggle element below
          // it.
          auto found = findAll(root, find::descendant(find::byKey(ValueKey("timesheet-detail")),
                                                      find::byKind("Toggle")));
          // An ASSERT here returns from the lambda only; the test records the failure and goes on
          // to the checks after the capture.
          ASSERT_FALSE(found.empty());
          auto* toggle = static_cast<RenderElement*>(found.front())->propsAs<ToggleProps>();
          ASSERT_TRUE(toggle && toggle->gestures.onTap);
          toggle->gestures.onTap();
        });
    EXPECT_GT(shot.width, 0);
    EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";

    // A new screen starts with the detail off again, and tapping its export button brings up the
    // format sheet for the picture. That needs the summaries to be loaded, since without them the
    // same tap shows only a notice.
    auto sheet = ui::testing::capture(
        App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
             .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
             .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
             .home = make<TimesheetScreen>(&service)}),
        out("timesheet-export-" + name + ".png"), {1000, 820}, [](Element& root) {
          auto buttons = findAll(root, find::descendant(find::byKey(ValueKey("timesheet-export")),
                                                        find::byKind("Button")));
          ASSERT_FALSE(buttons.empty());
          static_cast<RenderElement*>(buttons.front())->propsAs<ButtonProps>()->gestures.onTap();
        });
    EXPECT_GT(sheet.colours, 8u) << "the picture looks blank or flat";
  }
}

}  // namespace
}  // namespace app
