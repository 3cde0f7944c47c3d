/*
 * Tests the date functions directly, then the calendar as drawn by a widget tester with a
 * controlled clock. The fixture sets the time before a calendar is pumped, because the calendar
 * takes its first focus and selection from the present time. Reported ranges are gathered in one
 * list, whose first entry is the automatic report of today, so a user's first selection is the
 * second. Which page is shown is judged by the day keys that exist.
 */
#include "app/wexloom_ui/widgets/wexloom_calendar.h"

#include <gtest/gtest.h>

#include <cctype>

#include "base/clock.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

namespace find = ui::find;
using base::DateTime;

TEST(CalendarDatesTest, MonthStepsCrossTheYearBoundary) {
  struct Case {
    DateTime from, next, previous;
  };
  // The first case starts on 31 January at 15:00, so it also shows that the step drops day and
  // time and does not spill over from a 31st that February lacks.
  for (const auto& c :
       std::vector<Case>{{DateTime::local(2025, 1, 31, 15), DateTime::local(2025, 2, 1),
                          DateTime::local(2024, 12, 1)},
                         {DateTime::local(2025, 12, 14), DateTime::local(2026, 1, 1),
                          DateTime::local(2025, 11, 1)},
                         {DateTime::local(2026, 1, 1), DateTime::local(2026, 2, 1),
                          DateTime::local(2025, 12, 1)}}) {
    EXPECT_EQ(nextMonth(c.from), c.next) << c.from.toIso8601String();
    EXPECT_EQ(previousMonth(c.from), c.previous) << c.from.toIso8601String();
  }
}

TEST(CalendarDatesTest, WeekStepsAreSevenDaysAcrossTheYearBoundary) {
  auto d = DateTime::local(2025, 12, 29, 9, 30);
  EXPECT_EQ(nextWeek(d), DateTime::local(2026, 1, 5, 9, 30));
  EXPECT_EQ(previousWeek(DateTime::local(2026, 1, 2, 8)), DateTime::local(2025, 12, 26, 8));
  // The 7LL makes the product 64-bit: a week is 604,800,000,000 microseconds, more than a 32-bit
  // int can hold.
  EXPECT_EQ(nextWeek(d).microsecondsSinceEpoch() - d.microsecondsSinceEpoch(),
            7LL * 24 * 3600 * 1000000);
}

TEST(CalendarDatesTest, EndOfDayIs2359AndPagesStartOnMonday) {
  EXPECT_EQ(endOfDay(DateTime::local(2026, 3, 4, 7)), DateTime::local(2026, 3, 4, 23, 59));
  // The page holds five weeks. 31 January 2026 is a Saturday, so one day of February completes the
  // last row.
  auto month = calendarPageDays(DateTime::local(2026, 1, 15), false);
  ASSERT_EQ(month.size() % 7, 0u);
  EXPECT_EQ(month.front(), DateTime::local(2025, 12, 29)) << "1 January 2026 is a Thursday";
  EXPECT_EQ(month.back(), DateTime::local(2026, 2, 1));
  // The time of day, 18:00, must not affect the page: Thursday 1 January still yields the Monday
  // before it to the Sunday after it.
  auto week = calendarPageDays(DateTime::local(2026, 1, 1, 18), true);
  ASSERT_EQ(week.size(), 7u);
  EXPECT_EQ(week.front(), DateTime::local(2025, 12, 29));
  EXPECT_EQ(week.back(), DateTime::local(2026, 1, 4));
}

TEST(CalendarDatesTest, TheRangeRunsFrom1970To2100AndStepsStopAtItsEnds) {
  struct Day {
    DateTime day;
    bool enabled;
  };
  // The pairs sit right at the limits. One minute before 1970 is out, while 23:59 on 1 January
  // 2100 is still in because the comparison uses the day's midnight.
  for (const auto& c : std::vector<Day>{{DateTime::local(1969, 12, 31, 23, 59), false},
                                        {DateTime::local(1970, 1, 1), true},
                                        {DateTime::local(2026, 6, 15, 12), true},
                                        {DateTime::local(2100, 1, 1, 23, 59), true},
                                        {DateTime::local(2100, 1, 2), false}})
    EXPECT_EQ(isCalendarDayEnabled(c.day), c.enabled) << c.day.toIso8601String();

  struct Step {
    bool weekView;
    DateTime from;
    int direction;
    DateTime focus;
  };
  const DateTime first = DateTime::local(1970, 1, 1), last = DateTime::local(2100, 1, 1);
  // Some steps reach a limit on their own and others are held there. From 3 February 1970 the
  // previous month is exactly the first day, while from 15 January it would be 1 December 1969.
  // From 30 December 2099 a week on would be 6 January 2100. Steps that stay inside the limits
  // keep their time, as 12 January 09:00 to 5 January 09:00 does.
  for (const auto& c : std::vector<Step>{
           {false, DateTime::local(1970, 1, 15), -1, first},
           {false, DateTime::local(1970, 2, 3), -1, first},
           {false, DateTime::local(2099, 12, 10), 1, last},
           {false, last, 1, last},
           {true, DateTime::local(1970, 1, 5, 9), -1, first},  // reaches the week of 29 Dec
           {true, DateTime::local(1970, 1, 12, 9), -1, DateTime::local(1970, 1, 5, 9)},
           {true, DateTime::local(2099, 12, 30), 1, last},
           {true, DateTime::local(2099, 12, 20), 1, DateTime::local(2099, 12, 27)},
       }) {
    EXPECT_EQ(steppedFocus(c.from, c.weekView, c.direction), c.focus)
        << (c.weekView ? "week " : "month ") << c.from.toIso8601String() << " " << c.direction;
  }
}

class CalendarTest : public ::testing::Test {
 protected:
  // Moves the clock by the difference between its present time and 31 January 2026, 10:00 local,
  // so that later calls to now() give that day. It is a Saturday on a page running from 29
  // December to 1 February.
  void SetUp() override {
    tester.advance(
        std::chrono::microseconds(DateTime::local(2026, 1, 31, 10).microsecondsSinceEpoch() -
                                  DateTime::now().microsecondsSinceEpoch()));
  }
  ui::Widget calendar(bool weekView, std::vector<DateTime> events = {}) {
    return WexloomCalendar({.weekView = weekView,
                            .onRangeChanged = [this](const DateRange& r) { reported.push_back(r); },
                            .eventDates = std::move(events)});
  }
  // Sets the clock outright, for tests that need a date near the calendar's limits; call it before
  // the calendar is pumped.
  void setNow(const DateTime& now) { tester.clock().setUtcMicros(now.microsecondsSinceEpoch()); }
  // The key must match dayKey in the calendar, without zero padding. The finder matches nothing
  // when the day is not on the page.
  ui::Finder day(int y, int m, int d) {
    return find::byKey(ui::ValueKey("calendar-day-" + std::to_string(y) + "-" + std::to_string(m) +
                                    "-" + std::to_string(d)));
  }
  // The day number is the one Text inside a cell. No value means that neither the calendar nor the
  // caller set a colour.
  std::optional<ui::Color> numberColour(int y, int m, int d) {
    return tester.props<ui::RawTextProps>(find::descendant(day(y, m, d), find::byKind("Text")))
        .style.color;
  }
  ui::WidgetTester tester;
  std::vector<DateRange> reported;
};

TEST_F(CalendarTest, ReportsTodayOnceAfterTheFirstFrameAndNotForTheSameDayAgain) {
  tester.pumpWidget(calendar(false));
  // The further frames would bring out a report that was repeated with each frame.
  tester.pump();
  tester.pump();
  EXPECT_TRUE(tester.errors().empty());
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0],
            (DateRange{DateTime::local(2026, 1, 31), DateTime::local(2026, 1, 31, 23, 59)}));
  // Today is already selected by the automatic report, so this tap must leave the list alone.
  tester.tap(find::byKey(ui::ValueKey("calendar-day-2026-1-31")));
  EXPECT_EQ(reported.size(), 1u) << "the selected day again reports nothing";
  tester.tap(find::byKey(ui::ValueKey("calendar-day-2026-1-20")));
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[1].start, DateTime::local(2026, 1, 20));
}

TEST_F(CalendarTest, HeaderStepsByMonthAndTodayKeepsTheSelection) {
  tester.pumpWidget(calendar(false));
  tester.pump();
  tester.tap(find::byKey(ui::ValueKey("calendar-next")));
  // 1 February 2026 is a Sunday, so this page starts on 26 January. That is why 20 January is gone
  // while some days of January remain.
  EXPECT_TRUE(tester.exists(find::byKey(ui::ValueKey("calendar-day-2026-2-28"))));
  EXPECT_FALSE(tester.exists(find::byKey(ui::ValueKey("calendar-day-2026-1-20"))));
  // Three steps back from February lead through January and December to November 2025.
  for (int i = 0; i < 3; ++i) tester.tap(find::byKey(ui::ValueKey("calendar-previous")));
  EXPECT_TRUE(tester.exists(find::byKey(ui::ValueKey("calendar-day-2025-11-15"))));
  // The button moves the focus back to January without selecting, so the automatic report stays
  // the only one.
  tester.tap(find::byKey(ui::ValueKey("calendar-today")));
  EXPECT_TRUE(tester.exists(find::byKey(ui::ValueKey("calendar-day-2026-1-15"))));
  EXPECT_EQ(reported.size(), 1u) << "paging reports nothing";
  EXPECT_TRUE(tester.errors().empty());
}

TEST_F(CalendarTest, WeekViewStepsSevenDaysAcrossTheYear) {
  tester.pumpWidget(calendar(true));
  tester.pump();
  EXPECT_TRUE(tester.exists(find::byKey(ui::ValueKey("calendar-day-2026-1-26"))));
  // From Saturday 31 January four weeks back is 3 January, in the week from 29 December to 4
  // January. The fifth step reaches 27 December, in the week from the 22nd.
  for (int i = 0; i < 4; ++i) tester.tap(find::byKey(ui::ValueKey("calendar-previous")));
  EXPECT_TRUE(tester.exists(find::byKey(ui::ValueKey("calendar-day-2025-12-29"))));
  EXPECT_TRUE(tester.exists(find::byKey(ui::ValueKey("calendar-day-2026-1-4"))));
  tester.tap(find::byKey(ui::ValueKey("calendar-previous")));
  EXPECT_TRUE(tester.exists(find::byKey(ui::ValueKey("calendar-day-2025-12-22"))));
}

TEST_F(CalendarTest, SwipingPagesWithoutChangingTheSelection) {
  tester.pumpWidget(calendar(false));
  tester.pump();
  // A drag to the left moves on, here to February. The two drags to the right then pass January
  // and stop at December.
  tester.drag(find::byKey(ui::ValueKey("calendar-grid")), {-200, 0});
  tester.pump();
  EXPECT_TRUE(tester.exists(find::byKey(ui::ValueKey("calendar-day-2026-2-18"))));
  tester.drag(find::byKey(ui::ValueKey("calendar-grid")), {200, 0});
  tester.drag(find::byKey(ui::ValueKey("calendar-grid")), {200, 0});
  tester.pump();
  EXPECT_TRUE(tester.exists(find::byKey(ui::ValueKey("calendar-day-2025-12-17"))));
  // A sideways part of -60 against 200 downwards must not turn the page. Had it done so, January
  // would show, whose first day is 29 December, and 17 December would be gone.
  tester.drag(find::byKey(ui::ValueKey("calendar-grid")), {-60, 200});
  tester.pump();
  EXPECT_TRUE(tester.exists(find::byKey(ui::ValueKey("calendar-day-2025-12-17"))))
      << "a mostly vertical drag is no swipe";
  EXPECT_EQ(reported.size(), 1u);
}

TEST_F(CalendarTest, OneLightDotOnTodayAndAccentDotsElsewhere) {
  tester.pumpWidget(
      calendar(false, {DateTime::local(2026, 1, 31, 8), DateTime::local(2026, 1, 31, 17),
                       DateTime::local(2026, 1, 5, 12)}));
  tester.pump();
  // Two events at different hours of 31 January share one dot.
  EXPECT_EQ(tester.count(find::byKey(ui::ValueKey("job-day-marker-2026-1-31"))), 1u);
  auto dot = [&](const char* key) {
    return tester.props<ui::ContainerProps>(find::byKey(ui::ValueKey(key))).decoration->color;
  };
  // 31 January is selected and therefore filled, so its dot is light; 5 January has no fill and
  // shows the default accent.
  EXPECT_EQ(dot("job-day-marker-2026-1-31"), ui::Color(0xfffafafa));
  EXPECT_EQ(dot("job-day-marker-2026-1-5"), ui::Color(0xff4b986c));
  EXPECT_FALSE(tester.exists(find::byKey(ui::ValueKey("job-day-marker-2026-1-6"))));
}

TEST_F(CalendarTest, SelectedDayTodayAndOutsideDaysEachHaveTheirLook) {
  tester.pumpWidget(
      WexloomCalendar({.onRangeChanged = [this](const DateRange& r) { reported.push_back(r); },
                       .dayTextStyle = ui::TextStyle{.color = ui::Color(0xff123456)},
                       .selectedDayTextStyle = ui::TextStyle{.fontWeight = 700}}));
  tester.pump();
  auto& state = tester.state<WexloomCalendarState>(find::byType<WexloomCalendarWidget>());
  // Selecting another day separates the two looks that coincide at the start: the 20th is now
  // selected and the 31st is merely today.
  state.setSelectedDay(DateTime::local(2026, 1, 20, 15));
  tester.pump();
  // The first report is the automatic one for 31 January. The hour given, 15:00, does not show in
  // the range.
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[1],
            (DateRange{DateTime::local(2026, 1, 20), DateTime::local(2026, 1, 20, 23, 59)}));
  struct Look {
    int month, day;
    std::optional<ui::Color> fill, number;
    double size;  // 14 is the default text size
  };
  const ui::Color light(0xfffafafa);
  // The rows cover a selected day, today, a day outside the month and an ordinary day, in that
  // order. The last two have no fill and keep the default text size.
  for (const auto& c : std::vector<Look>{{1, 20, ui::Color(0xff4b986c), light, 16},
                                         {1, 31, ui::Color(0xff4b986c).withOpacity(0.6), light, 16},
                                         {2, 1, std::nullopt, ui::Color(0xff9e9e9e), 14},
                                         {1, 24, std::nullopt, ui::Color(0xff123456), 14}}) {
    SCOPED_TRACE(std::to_string(c.month) + "-" + std::to_string(c.day));
    auto cell = day(2026, c.month, c.day);
    // No events are passed, so the circle is the cell's one Container; a dot would add a second.
    const auto& box =
        tester.props<ui::ContainerProps>(find::descendant(cell, find::byKind("Container")));
    EXPECT_EQ(box.decoration->color, c.fill);
    const auto& number =
        tester.props<ui::RawTextProps>(find::descendant(cell, find::byKind("Text"))).style;
    EXPECT_EQ(number.color, c.number);
    EXPECT_EQ(number.fontSize, c.size);
    // Size 16 marks the selected day and today, the two that take selectedDayTextStyle. The weight
    // given there must be merged with the built-in colour and size, not replace them.
    if (c.size == 16) {
      EXPECT_EQ(number.fontWeight, 700);
    }
  }
}

TEST_F(CalendarTest, WeekdayNamesFromMondayAboveTheGrid) {
  tester.pumpWidget(calendar(true));
  tester.pump();
  std::vector<std::string> names;
  for (auto* e : tester.findAll(find::byKind("Text"))) {
    const auto& text = static_cast<ui::RenderElement*>(e)->propsAs<ui::RawTextProps>()->text;
    // Three characters beginning with a letter pick out the weekday names and pass over the month
    // title and the day numbers. The cast is needed because isalpha is undefined for negative char
    // values.
    if (text.size() == 3 && std::isalpha(static_cast<unsigned char>(text[0])))
      names.push_back(text);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}));
  EXPECT_EQ(tester.props<ui::RawTextProps>(find::text("Sun")).style.color, ui::Color(0xff616161));
}

TEST_F(CalendarTest, DaysBefore1970AreDisabledAndThePagesStopThere) {
  // The January 1970 page runs from 29 December 1969 to 1 February, so it holds disabled days,
  // enabled days and an ordinary outside day at once.
  setNow(DateTime::local(1970, 1, 2, 10));
  tester.pumpWidget(
      calendar(false, {DateTime::local(1969, 12, 31, 9), DateTime::local(1970, 1, 1)}));
  tester.pump();
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(numberColour(1969, 12, 30), ui::Color(0xffbfbfbf));
  EXPECT_EQ(numberColour(1970, 2, 1), ui::Color(0xff9e9e9e)) << "an ordinary outside day";
  // Both dates have an event, but the dot is drawn for the enabled day alone.
  EXPECT_FALSE(tester.exists(find::byKey(ui::ValueKey("job-day-marker-1969-12-31"))));
  EXPECT_TRUE(tester.exists(find::byKey(ui::ValueKey("job-day-marker-1970-1-1"))));
  tester.tap(day(1969, 12, 30));
  EXPECT_EQ(reported.size(), 1u) << "a disabled day cannot be selected";
  // Stepping back from January gives 1 December 1969, which is held to 1 January 1970, so neither
  // the arrow nor the swipe leaves this page.
  tester.tap(find::byKey(ui::ValueKey("calendar-previous")));
  tester.drag(find::byKey(ui::ValueKey("calendar-grid")), {200, 0});
  tester.pump();
  EXPECT_TRUE(tester.exists(day(1970, 1, 15))) << "January 1970 is the first page";
  EXPECT_TRUE(tester.exists(find::text("January 1970")));
  EXPECT_TRUE(tester.takeErrors().empty());
}

TEST_F(CalendarTest, DaysAfterTheFirstOf2100AreDisabledAndThePagesStopThere) {
  // 1 January 2100 is a Friday, so the week shown from the start runs from 28 December to 3
  // January and holds both enabled and disabled days.
  setNow(DateTime::local(2099, 12, 30, 10));
  tester.pumpWidget(calendar(true));
  tester.pump();
  // A week on would be 6 January 2100. The focus is held to 1 January, which lies in the week
  // already shown, so the same page stays.
  tester.tap(find::byKey(ui::ValueKey("calendar-next")));
  EXPECT_TRUE(tester.exists(day(2100, 1, 1)));
  EXPECT_NE(numberColour(2100, 1, 1), ui::Color(0xffbfbfbf));
  EXPECT_EQ(numberColour(2100, 1, 2), ui::Color(0xffbfbfbf));
  tester.tap(find::byKey(ui::ValueKey("calendar-next")));
  tester.drag(find::byKey(ui::ValueKey("calendar-grid")), {-200, 0});
  tester.pump();
  EXPECT_TRUE(tester.exists(day(2099, 12, 28))) << "the week of 1 January 2100 is the last page";
  // The last day can still be selected and is reported up to 23:59. The tap on 3 January below has
  // no handler to reach, so the count stays at two.
  tester.tap(day(2100, 1, 1));
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[1].end, DateTime::local(2100, 1, 1, 23, 59));
  tester.tap(day(2100, 1, 3));
  EXPECT_EQ(reported.size(), 2u);
  EXPECT_TRUE(tester.takeErrors().empty());
}

}  // namespace
}  // namespace app
