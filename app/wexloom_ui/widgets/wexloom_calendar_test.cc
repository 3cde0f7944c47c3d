#include "app/wexloom_ui/widgets/wexloom_calendar.h"

#include <gtest/gtest.h>

#include "base/clock.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/basic.h"

namespace app {
namespace {

namespace find = ui::find;
using base::DateTime;

TEST(CalendarDatesTest, MonthStepsCrossTheYearBoundary) {
  struct Case {
    DateTime from, next, previous;
  };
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
  EXPECT_EQ(nextWeek(d).microsecondsSinceEpoch() - d.microsecondsSinceEpoch(),
            7LL * 24 * 3600 * 1000000);
}

TEST(CalendarDatesTest, EndOfDayIs2359AndPagesStartOnMonday) {
  EXPECT_EQ(endOfDay(DateTime::local(2026, 3, 4, 7)), DateTime::local(2026, 3, 4, 23, 59));
  auto month = calendarPageDays(DateTime::local(2026, 1, 15), false);
  ASSERT_EQ(month.size() % 7, 0u);
  EXPECT_EQ(month.front(), DateTime::local(2025, 12, 29)) << "1 January 2026 is a Thursday";
  EXPECT_EQ(month.back(), DateTime::local(2026, 2, 1));
  auto week = calendarPageDays(DateTime::local(2026, 1, 1, 18), true);
  ASSERT_EQ(week.size(), 7u);
  EXPECT_EQ(week.front(), DateTime::local(2025, 12, 29));
  EXPECT_EQ(week.back(), DateTime::local(2026, 1, 4));
}

class CalendarTest : public ::testing::Test {
 protected:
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
  ui::WidgetTester tester;
  std::vector<DateRange> reported;
};

TEST_F(CalendarTest, ReportsTodayOnceAfterTheFirstFrameAndNotForTheSameDayAgain) {
  tester.pumpWidget(calendar(false));
  tester.pump();
  tester.pump();
  EXPECT_TRUE(tester.errors().empty());
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0],
            (DateRange{DateTime::local(2026, 1, 31), DateTime::local(2026, 1, 31, 23, 59)}));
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
  EXPECT_TRUE(tester.exists(find::byKey(ui::ValueKey("calendar-day-2026-2-28"))));
  EXPECT_FALSE(tester.exists(find::byKey(ui::ValueKey("calendar-day-2026-1-20"))));
  for (int i = 0; i < 3; ++i) tester.tap(find::byKey(ui::ValueKey("calendar-previous")));
  EXPECT_TRUE(tester.exists(find::byKey(ui::ValueKey("calendar-day-2025-11-15"))));
  tester.tap(find::byKey(ui::ValueKey("calendar-today")));
  EXPECT_TRUE(tester.exists(find::byKey(ui::ValueKey("calendar-day-2026-1-15"))));
  EXPECT_EQ(reported.size(), 1u) << "paging reports nothing";
  EXPECT_TRUE(tester.errors().empty());
}

TEST_F(CalendarTest, WeekViewStepsSevenDaysAcrossTheYear) {
  tester.pumpWidget(calendar(true));
  tester.pump();
  EXPECT_TRUE(tester.exists(find::byKey(ui::ValueKey("calendar-day-2026-1-26"))));
  for (int i = 0; i < 4; ++i) tester.tap(find::byKey(ui::ValueKey("calendar-previous")));
  EXPECT_TRUE(tester.exists(find::byKey(ui::ValueKey("calendar-day-2025-12-29"))));
  EXPECT_TRUE(tester.exists(find::byKey(ui::ValueKey("calendar-day-2026-1-4"))));
  tester.tap(find::byKey(ui::ValueKey("calendar-previous")));
  EXPECT_TRUE(tester.exists(find::byKey(ui::ValueKey("calendar-day-2025-12-22"))));
}

TEST_F(CalendarTest, SwipingPagesWithoutChangingTheSelection) {
  tester.pumpWidget(calendar(false));
  tester.pump();
  tester.drag(find::byKey(ui::ValueKey("calendar-grid")), {-200, 0});
  tester.pump();
  EXPECT_TRUE(tester.exists(find::byKey(ui::ValueKey("calendar-day-2026-2-18"))));
  tester.drag(find::byKey(ui::ValueKey("calendar-grid")), {200, 0});
  tester.drag(find::byKey(ui::ValueKey("calendar-grid")), {200, 0});
  tester.pump();
  EXPECT_TRUE(tester.exists(find::byKey(ui::ValueKey("calendar-day-2025-12-17"))));
  EXPECT_EQ(reported.size(), 1u);
}

TEST_F(CalendarTest, OneLightDotOnTodayAndAccentDotsElsewhere) {
  tester.pumpWidget(
      calendar(false, {DateTime::local(2026, 1, 31, 8), DateTime::local(2026, 1, 31, 17),
                       DateTime::local(2026, 1, 5, 12)}));
  tester.pump();
  EXPECT_EQ(tester.count(find::byKey(ui::ValueKey("job-day-marker-2026-1-31"))), 1u);
  auto dot = [&](const char* key) {
    return tester.props<ui::ContainerProps>(find::byKey(ui::ValueKey(key))).decoration->color;
  };
  EXPECT_EQ(dot("job-day-marker-2026-1-31"), ui::Color(0xfffafafa));
  EXPECT_EQ(dot("job-day-marker-2026-1-5"), ui::Color(0xff4b986c));
  EXPECT_FALSE(tester.exists(find::byKey(ui::ValueKey("job-day-marker-2026-1-6"))));
}

}  // namespace
}  // namespace app
