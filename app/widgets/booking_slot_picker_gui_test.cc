// The booking slot picker drawn by the GTK renderer under the test X server, with a time chosen
// and with no open times, in the app's light and dark themes, saved as PNG files in the build
// folder for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/booking_slot_picker.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scaffold.h"

namespace app {
namespace {

using namespace ui;
using base::DateTime;

// Gives the app both themes and lets the theme mode choose between them, so a capture depends on
// the brightness passed in.
Widget themed(Brightness brightness, Widget child) {
  return App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
              .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
              .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
              .home = Scaffold(
                  {.body = Padding({.padding = EdgeInsets::all(24), .child = std::move(child)})})});
}

// Takes four pictures: each brightness with the filled availability and a chosen time, then with
// no slots and no choice. The checks catch only a blank or flat picture; the look itself is left
// to a person.
TEST(BookingSlotPickerGuiTest, AChosenTimeAndNoTimesInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  BookingAvailability availability;
  // The number of hours varies by day, so the days hold different numbers of chips. Day 5 gives 5
  // % 4 + 2 = 3 hours, 8 to 10, and so six half-hour starts; day 11 gives five hours and ten
  // starts; day 12 gives two hours and four starts. The chosen time, 9:00 on the 5th, is among
  // them.
  for (int day : {5, 6, 9, 10, 11, 12})
    for (int hour = 8; hour < 8 + (day % 4) + 2; ++hour)
      for (int minute : {0, 30}) {
        const DateTime s = DateTime::local(2026, 3, day, hour, minute);
        // Half-past starts have one seat and full hours two, which puts last-seat times beside
        // ordinary ones in the same picture.
        availability.slots.push_back(
            {.start = s, .end = s.add(std::chrono::hours(1)), .seats = minute == 30 ? 1 : 2});
      }
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    SCOPED_TRACE(name);
    for (bool empty : {false, true}) {
      auto shot = ui::testing::capture(
          themed(b, make<BookingSlotPicker>(BookingSlotPickerProps{
                        .availability = empty ? BookingAvailability{} : availability,
                        .selectedStart =
                            empty ? std::nullopt : std::optional(DateTime::local(2026, 3, 5, 9, 0)),
                        .onSelected = [](std::optional<DateTime>) {}})),
          ui::testing::shotPath(
              base::testing::buildPath(BOOKING_PICKER_OUTPUT_DIR),
              std::string(empty ? "booking-picker-empty-" : "booking-picker-") + name + ".png"),
          {720, 420});
      EXPECT_GT(shot.width, 0);
      // A picture of the bare background would hold very few colours, so a low count means that
      // the picker was not drawn.
      EXPECT_GT(shot.colours, 4u) << "the picture looks blank or flat";
    }
  }
}

}  // namespace
}  // namespace app
