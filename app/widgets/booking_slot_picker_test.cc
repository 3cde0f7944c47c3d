/*
 * Drives the picker through taps and new availability, with the fixture holding the chosen start
 * as an embedding page would. A test calls show() to set the slots, taps by key, and calls
 * rebuild() when the picker has to see a choice the fixture has just stored. The same picker lives
 * through all the rebuilds of one test, which is what lets the tests check the day it remembers.
 * Results are read from the widget tree: which keys exist, whether a chip is selected, and where
 * things lie from left to right.
 */
#include "app/widgets/booking_slot_picker.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/builders.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/material.h"

namespace app {
namespace {

using namespace ui;
using base::DateTime;

const std::uint32_t kBolt = 0xea0b;

// Builds a one-hour slot in March 2026. Two seats are the default, so a test gets a last-seat time
// only by asking for one.
BookingSlot slot(int day, int hour, int minute = 0, std::int64_t seats = 2) {
  const DateTime start = DateTime::local(2026, 3, day, hour, minute);
  return {.start = start, .end = start.add(std::chrono::hours(1)), .seats = seats};
}

// Pads day, hour and minute to two digits, as the picker's keys do: slotKey(5, 9) gives
// "booking-slot-2026-03-05T09:00". The month is fixed to match slot().
std::string slotKey(int day, int hour, int minute = 0) {
  char text[40];
  std::snprintf(text, sizeof text, "booking-slot-2026-03-%02dT%02d:%02d", day, hour, minute);
  return text;
}
std::string dayKey(int day) {
  char text[40];
  std::snprintf(text, sizeof text, "booking-day-2026-03-%02d", day);
  return text;
}

// Stands in for the embedding page: it keeps the chosen start and hands it back in.
class PickerTest : public ::testing::Test {
 protected:
  // Replaces the whole availability, services included, but leaves the chosen start and the call
  // count as they were.
  void show(std::vector<BookingSlot> slots, std::vector<BookingServiceOption> services = {}) {
    availability_ = {.slots = std::move(slots), .services = std::move(services)};
    rebuild();
  }
  // The page is pumped once; later inputs reach the same picker through its own rebuild, as an
  // embedding page's setState does.
  void rebuild() {
    // Set once the builder has run. The empty callback changes nothing itself; it only makes the
    // builder run again and read availability_ and selected_ afresh.
    if (setState_) {
      (*setState_)([] {});
      t_.pumpAndSettle();
      return;
    }
    t_.pumpWidget(App(
        {.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
         .home = Scaffold(
             {.body = StatefulBuilder({.builder = [this](BuildContext&, const StateSetter& set) {
                setState_ = set;
                return make<BookingSlotPicker>(
                    BookingSlotPickerProps{.availability = availability_,
                                           .selectedStart = selected_,
                                           .onSelected = [this](std::optional<DateTime> start) {
                                             // Only stores the choice and asks for no rebuild, so
                                             // a test calls rebuild() before it looks at the
                                             // selected chip or the arriving line.
                                             ++calls_;
                                             selected_ = start;
                                           }});
              }})})}));
    t_.pumpAndSettle();
  }
  void tap(const std::string& key) {
    t_.tap(find::byKey(ValueKey(key)));
    t_.pumpAndSettle();
  }
  // Looks for the Chip below the keyed widget, because the selected flag is a property of the chip
  // primitive and not of the widget that carries the key.
  bool chipSelected(const std::string& key) {
    return t_
        .props<ChipPrimitiveProps>(
            find::descendant(find::byKey(ValueKey(key)), find::byKind("Chip")))
        .selected;
  }
  bool hasBolt(const std::string& key) {
    return t_.exists(find::descendant(find::byKey(ValueKey(key)), find::icon(kBolt)));
  }
  bool shows(const std::string& key) { return t_.exists(find::byKey(ValueKey(key))); }
  // The left edge in global coordinates, so that widgets under different parents can be compared
  // for order.
  double left(const std::string& key) {
    return globalRectOf(t_.findOne(find::byKey(ValueKey(key))))->left;
  }

  WidgetTester t_;
  BookingAvailability availability_;
  std::optional<DateTime> selected_;
  int calls_ = 0;
  std::optional<StateSetter> setState_;
};

// The slots arrive with the 7th ahead of the 5th, so the day strip has to sort by date, and the
// 5th is shown although it came second.
TEST_F(PickerTest, DaysRunInDateOrderAndTheFirstIsShown) {
  show({slot(7, 10), slot(5, 9), slot(5, 11)});
  ASSERT_TRUE(shows(dayKey(5)) && shows(dayKey(7)));
  EXPECT_LT(left(dayKey(5)), left(dayKey(7)));
  EXPECT_TRUE(t_.exists(find::text("THU")));
  EXPECT_TRUE(t_.exists(find::text("SAT")));
  EXPECT_TRUE(shows(slotKey(5, 9)));
  EXPECT_TRUE(shows(slotKey(5, 11)));
  EXPECT_FALSE(shows(slotKey(7, 10)));
  EXPECT_TRUE(t_.exists(find::text("9:00\u202fAM")));
  // The chips keep the order they came in, even out of time order.
  show({slot(5, 11), slot(5, 9)});
  EXPECT_LT(left(slotKey(5, 11)), left(slotKey(5, 9)));
}

// The 5th has two times and one of them has a single seat, so that one gets the bolt. The 6th has
// one time, also with a single seat, and gets none.
TEST_F(PickerTest, TheBoltMarksALastSeatOnlyWhereTheDayHasOtherTimes) {
  show({slot(5, 9, 0, 1), slot(5, 10, 0, 3), slot(6, 9, 0, 1)});
  EXPECT_TRUE(hasBolt(slotKey(5, 9)));
  EXPECT_FALSE(hasBolt(slotKey(5, 10)));
  tap(dayKey(6));
  EXPECT_FALSE(hasBolt(slotKey(6, 9)));
}

TEST_F(PickerTest, TappingAChipChoosesItAndTappingItAgainClearsTheChoice) {
  show({slot(5, 9), slot(5, 10)});
  EXPECT_FALSE(shows("booking-arriving"));
  tap(slotKey(5, 9));
  ASSERT_EQ(calls_, 1);
  EXPECT_EQ(selected_, DateTime::local(2026, 3, 5, 9, 0));
  // Hands the stored start back in, and only then can the chip show as selected.
  rebuild();
  EXPECT_TRUE(chipSelected(slotKey(5, 9)));
  EXPECT_FALSE(chipSelected(slotKey(5, 10)));
  EXPECT_TRUE(t_.exists(find::text("Arriving Thursday, March 5, 2026 at 9:00\u202fAM.")));

  tap(slotKey(5, 9));
  ASSERT_EQ(calls_, 2);
  EXPECT_EQ(selected_, std::nullopt);
  rebuild();
  EXPECT_FALSE(chipSelected(slotKey(5, 9)));
  EXPECT_FALSE(shows("booking-arriving"));
}

// The chosen start stays on the 5th while the 7th is shown. The 9:00 chip of the 7th must stay
// unselected, which fails if the picker compares the time of day without the date.
TEST_F(PickerTest, AnotherDayShowsItsTimesWhileTheLineStillNamesTheChosenOne) {
  show({slot(5, 9), slot(7, 9), slot(7, 14, 30)});
  tap(slotKey(5, 9));
  rebuild();
  tap(dayKey(7));
  EXPECT_EQ(calls_, 1) << "a day tile does not change the choice";
  EXPECT_TRUE(shows(slotKey(7, 9)));
  EXPECT_TRUE(shows(slotKey(7, 14, 30)));
  EXPECT_FALSE(chipSelected(slotKey(7, 9)));
  EXPECT_FALSE(chipSelected(slotKey(7, 14, 30)));
  EXPECT_TRUE(t_.exists(find::text("Arriving Thursday, March 5, 2026 at 9:00\u202fAM.")));
}

TEST_F(PickerTest, NewTimesKeepTheDayShownWhileItHasTimesElseTheFirstDay) {
  show({slot(5, 9), slot(7, 9), slot(9, 9)});
  tap(dayKey(7));
  // The 6th is now the earliest day, yet the 7th stays shown because it still has a time.
  show({slot(6, 9), slot(7, 11)});
  EXPECT_TRUE(shows(slotKey(7, 11))) << "the day shown is still there";
  // The 9th comes first in the list, but the fallback is the earliest date, the 8th.
  show({slot(9, 9), slot(8, 10)});
  EXPECT_TRUE(shows(slotKey(8, 10))) << "the day shown is gone: the first new day";
  EXPECT_FALSE(shows(slotKey(9, 9)));
  // The fallback became the day shown: the 7th coming back does not take over.
  show({slot(7, 11), slot(8, 10)});
  EXPECT_TRUE(shows(slotKey(8, 10)));
  EXPECT_FALSE(shows(slotKey(7, 11)));

  struct Case {
    const char* what;
    std::vector<BookingSlot> slots;
    std::vector<BookingServiceOption> services;
  };
  // Services alone do not count as open times: both cases must show the empty box and no chip.
  for (const auto& c :
       std::vector<Case>{{"no times", {}, {}},
                         {"services but no times",
                          {},
                          {{.name = "Oil change"}, {.name = "Tune-up", .durationMinutes = 90}}}}) {
    SCOPED_TRACE(c.what);
    show(c.slots, c.services);
    EXPECT_TRUE(shows("booking-slots-empty"));
    EXPECT_TRUE(t_.exists(
        find::text("No open times right now. Send a request below and we will get back to you.")));
    EXPECT_FALSE(t_.exists(find::byKind("Chip")));
  }
  // Checks that the picker recovers from the empty state and picks a day again, though none of its
  // earlier days is left.
  show({slot(10, 9)});
  EXPECT_TRUE(shows(slotKey(10, 9))) << "times again after none";
}

}  // namespace
}  // namespace app
