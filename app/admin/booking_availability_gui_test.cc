// The online booking screen drawn by the GTK renderer under the test X server, in the app's light
// and dark themes, saved as PNG files in the build folder for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "app/admin/booking_availability_screen.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/app.h"

namespace app {
namespace {

using namespace ui;
using base::DateTime;

// App receives both themes and themeMode chooses, so the dark picture goes through the same switch
// as the running app.
Widget themed(Brightness brightness, Widget home) {
  return App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
              .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
              .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
              .home = std::move(home)});
}

// Only the four reading actions are given. The screen fills the rest from its service, and nothing
// in this test presses a control that would call them.
BookingAvailabilityActions sample() {
  BookingSettings settings;
  settings.enabled = true;
  settings.slug = "acme";
  settings.bufferMinutes = 15;
  settings.concurrentJobs = 2;
  settings.timezone = "America/Chicago";
  // The rows cover each look of an hours row: the first belongs to one technician, the third is
  // switched off, and the others are plain shop hours. As shop hours exist, the button that fills
  // in weekdays is not drawn.
  std::vector<BookingAvailabilityRule> rules = {
      {.id = 1, .weekday = 6, .start = {9, 0}, .end = {12, 0}, .technicianId = 7},
      {.id = 2, .weekday = 5, .start = {8, 0}, .end = {17, 0}},
      {.id = 3, .weekday = 1, .start = {13, 0}, .end = {17, 30}, .active = false},
      {.id = 4, .weekday = 1, .start = {8, 0}, .end = {12, 0}}};
  // An end is the midnight after the last closed day, so these read as Dec 31 to Jan 1 and Dec 24
  // to Dec 26. The first has no reason and is titled "Closed".
  std::vector<BookingTimeOff> closures = {
      {.id = 1, .startsAt = DateTime::local(2026, 12, 31), .endsAt = DateTime::local(2027, 1, 2)},
      {.id = 2,
       .startsAt = DateTime::local(2026, 12, 24),
       .endsAt = DateTime::local(2026, 12, 27),
       .reason = "Christmas shutdown"}};
  std::vector<BookingSlot> preview;
  // Counted from the present so that the slots are upcoming whenever the test runs.
  const DateTime now = DateTime::now();
  // Day 1 gets 2 slots, day 5 gets 6, 20 in all, an hour apart. Run late in the evening, some pass
  // midnight and count for the next day, so the chip numbers can differ between runs.
  for (int day = 1; day <= 5; ++day)
    for (int n = 0; n < day + 1; ++n) {
      const DateTime s = now.add(std::chrono::hours(24 * day + n));
      preview.push_back({.start = s, .end = s.add(std::chrono::hours(1)), .seats = 1});
    }
  // A coroutine lambda reads its captures from the closure and not from its own frame, so the
  // closure must outlive the call. The screen's state keeps these functions for as long as it
  // lives.
  return {.loadSettings = [settings]() -> base::Future<std::optional<BookingSettings>> {
            co_return settings;
          },
          .listRules = [rules]() -> base::Future<std::vector<BookingAvailabilityRule>> {
            co_return rules;
          },
          .listTimeOff = [closures]() -> base::Future<std::vector<BookingTimeOff>> {
            co_return closures;
          },
          .previewSlots = [preview](DateTime, DateTime) -> base::Future<std::vector<BookingSlot>> {
            co_return preview;
          }};
}

// A new organization: no slug, hours, closures or times yet, in a narrow window.
BookingAvailabilityActions empty() {
  // No stored settings at all, which the screen turns into a default BookingSettings.
  return {.loadSettings = []() -> base::Future<std::optional<BookingSettings>> {
            co_return std::nullopt;
          },
          .listRules = []() -> base::Future<std::vector<BookingAvailabilityRule>> {
            co_return std::vector<BookingAvailabilityRule>{};
          },
          .listTimeOff = []() -> base::Future<std::vector<BookingTimeOff>> {
            co_return std::vector<BookingTimeOff>{};
          },
          .previewSlots = [](DateTime, DateTime) -> base::Future<std::vector<BookingSlot>> {
            co_return std::vector<BookingSlot>{};
          }};
}

TEST(BookingAvailabilityGuiTest, TheScreenInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  // The name is only the start of the file name; the theme is added, giving for example
  // booking-availability-new-dark.png.
  struct Case {
    const char* name;
    BookingAvailabilityActions actions;
    Size size;
  };
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string theme = b == Brightness::dark ? "dark" : "light";
    // The cases are built anew for each theme, so the sample slots are counted from a fresh
    // present each time. Two themes and two cases make four pictures.
    for (const Case& c : {Case{"booking-availability-", sample(), {900, 2150}},
                          Case{"booking-availability-new-", empty(), {560, 2150}}}) {
      // Names the picture in a failure message, since the same checks run for all four.
      SCOPED_TRACE(c.name + theme);
      auto shot =
          ui::testing::capture(themed(b, make<BookingAvailabilityScreen>(c.actions)),
                               ui::testing::shotPath(base::testing::buildPath(BOOKING_OUTPUT_DIR),
                                                     c.name + theme + ".png"),
                               c.size);
      EXPECT_GT(shot.width, 0);
      // Few distinct colours would mean that the page was not really drawn.
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
}

}  // namespace
}  // namespace app
