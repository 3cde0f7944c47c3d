// The calendar view: which days a page shows, paging within the range, selection, the builders
// and the format button, driven the way a screen drives it (it owns the focused and selected day).
#include "engine/widgets/calendar_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/builders.h"
#include "engine/core/theme.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/material.h"
#include "engine/widgets/text.h"

namespace ui {
namespace {

using base::DateTime;

// Fields out of range carry over, so day 0 of a month is the last day of the month before. The
// page test relies on this.
DateTime day(int y, int m, int d) {
  return DateTime::local(y, m, d);
}

// What a screen keeps and hears.
struct Host {
  // A Sunday in the middle of a month, so both neighbouring months are a page turn away.
  DateTime focused = day(2026, 3, 15);
  std::optional<DateTime> selected;
  CalendarFormat format = CalendarFormat::month;
  // The three logs keep every callback in order, so a test can also see that nothing was reported.
  std::vector<DateTime> pages;
  std::vector<DateTime> taps;
  std::vector<CalendarFormat> formats;
};

// The view under a screen that follows its callbacks; `change` adjusts the props first.
Widget hosted(std::shared_ptr<Host> h, std::function<void(CalendarViewProps&)> change = {}) {
  // The host is shared with the test. The builder reads it afresh on each rebuild, so a callback
  // that stores a new value and calls set hands that value back to the view, as a real screen
  // would.
  return App({.home = StatefulBuilder({.builder = [h, change](BuildContext&, const StateSetter& set) {
    CalendarViewProps p{
        .firstDay = day(2020, 1, 1),
        .lastDay = day(2035, 1, 1),
        .focusedDay = h->focused,
        .currentDay = day(2026, 3, 10),
        .calendarFormat = h->format,
        .startingDayOfWeek = StartingDayOfWeek::monday,
        .selectedDayPredicate =
            [h](const DateTime& d) { return h->selected && isSameDay(*h->selected, d); },
        .onDaySelected =
            [h, set](const DateTime& selected, const DateTime& focused) {
              // Logged apart from the state change, because the log is not drawn.
              h->taps.push_back(selected);
              set([&] { h->selected = selected, h->focused = focused; });
            },
        .onPageChanged =
            [h, set](const DateTime& focused) {
              h->pages.push_back(focused);
              set([&] { h->focused = focused; });
            },
        .onFormatChanged =
            [h, set](CalendarFormat f) {
              h->formats.push_back(f);
              set([&] { h->format = f; });
            },
    };
    // Runs after the defaults and on every rebuild, so a test's changes also hold after a callback
    // has rebuilt the view.
    if (change) change(p);
    return Column({.children = {CalendarView(std::move(p))}});
  }})});
}

// Built from the same key function as the cells. It finds nothing for a day that is off the page
// or a hidden outside day.
Finder cell(int y, int m, int d) {
  return find::byKey(calendarDayKey(day(y, m, d)));
}

TEST(CalendarView, APageShowsWholeWeeksFromTheChosenFirstWeekday) {
  struct Case {
    CalendarFormat format;
    StartingDayOfWeek start;
    bool outsideVisible;
    DateTime focused;
    DateTime first, last;  // first and last cell shown
    std::size_t cells;
    const char* firstName;
  };
  // 1 March 2026 is a Sunday, the 31st a Tuesday.
  auto month = CalendarFormat::month, week = CalendarFormat::week;
  auto mon = StartingDayOfWeek::monday, sun = StartingDayOfWeek::sunday;
  // The counts follow from whole weeks: 23 February to 5 April is 6 + 31 + 5 = 42 cells, and with
  // a Sunday start 1 March to 4 April is 31 + 4 = 35. With outside days hidden, just the month's
  // 31 remain.
  for (const Case& c : {
           Case{month, mon, true, day(2026, 3, 15), day(2026, 2, 23), day(2026, 4, 5), 42, "Mon"},
           Case{month, mon, false, day(2026, 3, 15), day(2026, 3, 1), day(2026, 3, 31), 31, "Mon"},
           Case{month, sun, true, day(2026, 3, 15), day(2026, 3, 1), day(2026, 4, 4), 35, "Sun"},
           // February 2021 starts on a Monday and fills exactly four weeks.
           Case{month, mon, true, day(2021, 2, 10), day(2021, 2, 1), day(2021, 2, 28), 28, "Mon"},
           // Outside days belong to the month grid only: a week shows all seven.
           Case{week, mon, false, day(2026, 3, 1), day(2026, 2, 23), day(2026, 3, 1), 7, "Mon"},
           Case{week, sun, false, day(2026, 3, 1), day(2026, 3, 1), day(2026, 3, 7), 7, "Sun"},
       }) {
    SCOPED_TRACE(std::to_string(c.focused.month()) + "/" + std::to_string(c.focused.day()) +
                 (c.format == month ? " month" : " week"));
    // A fresh host and tester for each case, so no focus or page carries over.
    auto h = std::make_shared<Host>();
    h->focused = c.focused;
    h->format = c.format;
    WidgetTester t;
    t.pumpWidget(hosted(h, [&](CalendarViewProps& p) {
      p.startingDayOfWeek = c.start;
      p.calendarStyle.outsideDaysVisible = c.outsideVisible;
    }));
    // Each day shown is one InkWell and a hidden outside day has none, so this counts the visible
    // days.
    EXPECT_EQ(t.count(find::byKind("InkWell")), c.cells);
    EXPECT_TRUE(t.exists(cell(c.first.year(), c.first.month(), c.first.day())));
    // Together with the count and the missing day before the first, this pins both ends of the
    // page.
    EXPECT_TRUE(t.exists(cell(c.last.year(), c.last.month(), c.last.day())));
    // Day fields carry over: the day before the first cell.
    EXPECT_FALSE(t.exists(cell(c.first.year(), c.first.month(), c.first.day() - 1)));
    EXPECT_TRUE(t.exists(find::text(c.firstName)));
    EXPECT_TRUE(t.takeErrors().empty());
  }
}

TEST(CalendarView, TheTitleAndWeekdaysFollowTheLocale) {
  // The same March 2026 page in both languages. The words come from the localised month and
  // weekday helpers, so the order and the linking words of the title are checked as well.
  for (auto [language, title, weekday] : {std::tuple{"en", "March 2026", "Wed"},
                                          std::tuple{"es", "marzo de 2026", "mié"}}) {
    WidgetTester t({.locale = {language, ""}});
    t.pumpWidget(hosted(std::make_shared<Host>()));
    EXPECT_TRUE(t.exists(find::text(title))) << language;
    EXPECT_TRUE(t.exists(find::text(weekday))) << language;
  }
}

TEST(CalendarView, ChevronsAndSwipesTurnPagesWithinTheRange) {
  auto h = std::make_shared<Host>();
  WidgetTester t;
  // A narrow range that starts and ends inside a month, so the pages at both edges are only partly
  // selectable.
  t.pumpWidget(hosted(h, [](CalendarViewProps& p) {
    p.firstDay = day(2026, 2, 10);
    p.lastDay = day(2026, 4, 20);
  }));
  auto next = find::icon(Icons::chevron_right.codePoint), previous = find::icon(Icons::chevron_left.codePoint);
  t.tap(next);
  EXPECT_TRUE(t.exists(find::text("April 2026")));
  // The focus is 1 April and the next page would start on 1 May, after 20 April, so the tap does
  // nothing.
  t.tap(next);  // May lies past the last day
  t.tap(previous);
  t.tap(previous);  // February's page focuses the first day it may
  // January ends before 10 February, so there is no page to turn to.
  t.tap(previous);
  // Five taps beyond the first page would make five entries if dead taps were reported; the three
  // here show that they are not.
  EXPECT_EQ(h->pages, (std::vector<DateTime>{day(2026, 4, 1), day(2026, 3, 1), day(2026, 2, 10)}));
  EXPECT_TRUE(t.exists(find::text("February 2026")));
  // February's grid ends on Sunday 1 March, so 2 March is the first day it leaves out.
  EXPECT_FALSE(t.exists(cell(2026, 3, 2)));
  // The icon itself carries no enabled flag, so the test climbs to the button that holds it.
  EXPECT_FALSE(t.props<ButtonProps>(find::ancestor(previous, find::byKind("Button"))).enabled);

  // A cell inside the grid serves as the starting point: a drag that begins on a tappable day must
  // still reach the swipe detector around the page.
  auto grid = find::byKind("InkWell").at(10);
  t.drag(grid, {-30, 0});  // too short to count
  EXPECT_EQ(h->pages.size(), 3u);
  // The small vertical movement does not matter, as only the horizontal distance is summed. This
  // drag goes from February to March and the next one to April.
  t.drag(grid, {-120, 4});
  t.drag(grid, {-120, 0});
  EXPECT_EQ(h->pages.back(), day(2026, 4, 1));
  // Dragging right goes back a page.
  t.drag(grid, {150, 0});
  EXPECT_EQ(h->pages.back(), day(2026, 3, 1));
  EXPECT_TRUE(t.exists(find::text("March 2026")));

  // A week turns by seven days, from the first day of the week shown.
  h->format = CalendarFormat::week;
  h->focused = day(2026, 3, 4);  // a Wednesday
  // Without the adjustment the wide default range returns, so no week below is blocked. The new
  // focused day differs from the last one given, so the view follows it.
  t.pumpWidget(hosted(h));
  t.tap(next);
  t.tap(previous);
  t.tap(previous);
  // The log still holds the month turns from above, so just the last three entries are compared.
  // From Wednesday the 4th the week starts on the 2nd, and a turn forward gives the 9th.
  EXPECT_EQ(std::vector<DateTime>(h->pages.end() - 3, h->pages.end()),
            (std::vector<DateTime>{day(2026, 3, 9), day(2026, 3, 2), day(2026, 2, 23)}));
}

TEST(CalendarView, ATapSelectsADayInRangeAndAnOutsideDayTurnsThePage) {
  auto h = std::make_shared<Host>();
  WidgetTester t;
  // Ends the range inside March, so the grid shows days after it that cannot be chosen.
  t.pumpWidget(hosted(h, [](CalendarViewProps& p) { p.lastDay = day(2026, 3, 28); }));
  t.tap(cell(2026, 3, 12));
  ASSERT_EQ(h->taps, (std::vector<DateTime>{day(2026, 3, 12)}));
  // The focus moved from the 15th to the 12th, but both lie on March's page, so no turn is
  // reported.
  EXPECT_TRUE(h->pages.empty()) << "the same page";
  const auto& cs = Theme::of(t.findOne(cell(2026, 3, 12))).colorScheme;
  // Reads the fill of the cell's first Container, which is the circle behind the number.
  auto circle = [&](int d, int m = 3) {
    return t.props<ContainerProps>(
                find::descendant(cell(2026, m, d), find::byKind("Container")).first())
        .decoration->color;
  };
  EXPECT_EQ(circle(12), cs.primary);
  EXPECT_EQ(circle(10), cs.primary.withOpacity(0.25)) << "today";
  // A plain day has no fill at all, as opposed to a transparent one.
  EXPECT_EQ(circle(11), std::nullopt);

  // The cell is shown but has no tap handler, so the log keeps its single entry.
  t.tap(cell(2026, 3, 30));  // past the last day: nothing
  EXPECT_EQ(h->taps.size(), 1u);
  t.tap(cell(2026, 2, 27));  // a day of the month before, shown in March's first week
  EXPECT_EQ(h->taps.back(), day(2026, 2, 27));
  // The turn is reported with the tapped day, not with the first of February.
  EXPECT_EQ(h->pages, (std::vector<DateTime>{day(2026, 2, 27)}));
  EXPECT_TRUE(t.exists(find::text("February 2026")));
  // On the new page the 27th belongs to the month in focus, and it is still drawn as selected.
  EXPECT_EQ(circle(27, 2), cs.primary);
}

TEST(CalendarView, BuildersReplaceCellsAndMarkersDayByDay) {
  auto h = std::make_shared<Host>();
  // Set before the first build, so the selected builder is used without a tap.
  h->selected = day(2026, 3, 12);
  WidgetTester t;
  t.pumpWidget(hosted(h, [](CalendarViewProps& p) {
    p.calendarStyle.outsideDaysVisible = false;
    // One day above the limit of four dots, one below it, and none for the rest.
    p.eventCount = [](const DateTime& d) { return d.day() == 5 ? 6 : d.day() == 6 ? 1 : 0; };
    p.calendarBuilders.selectedBuilder = [](BuildContext&, const DateTime& d, const DateTime&) {
      return Text("picked " + std::to_string(d.day()));
    };
    // Null for most days: they keep the default cell.
    p.calendarBuilders.defaultBuilder = [](BuildContext&, const DateTime& d, const DateTime&) {
      // An empty Widget counts as null and makes the view fall back to its own cell.
      return d.day() == 20 ? Text("twenty") : Widget();
    };
  }));
  EXPECT_TRUE(t.exists(find::text("picked 12")));
  EXPECT_TRUE(t.exists(find::text("twenty")));
  // The 21st got null from the builder, so its number must still be there.
  EXPECT_TRUE(t.exists(find::descendant(cell(2026, 3, 21), find::text("21"))));
  // Dots are recognised by their width of 5, the default marker size. The day's circle is also a
  // Container but 36 wide, so it is not counted.
  auto dots = [&](int d) {
    return t.count(find::descendant(cell(2026, 3, d), find::byPredicate([](Element& e) {
      auto* r = dynamic_cast<RenderElement*>(&e);
      auto* c = r ? r->propsAs<ContainerProps>() : nullptr;
      return c && c->width == 5.0;
    })));
  };
  // Six events are cut to the default maximum of four.
  EXPECT_EQ(dots(5), 4u);
  EXPECT_EQ(dots(6), 1u);
  EXPECT_EQ(dots(7), 0u);

  // A marker builder takes the place of the default dots.
  t.pumpWidget(hosted(h, [](CalendarViewProps& p) {
    // Every day claims three events, so any default dot that slipped through would show up in the
    // last check.
    p.eventCount = [](const DateTime&) { return 3; };
    p.calendarBuilders.markerBuilder = [](BuildContext&, const DateTime& d) {
      return d.day() == 9 ? Text("mark") : Widget();
    };
  }));
  // The grid runs from 23 February to 5 April, so it holds a single 9th.
  EXPECT_EQ(t.count(find::text("mark")), 1u);
  EXPECT_TRUE(t.exists(find::descendant(cell(2026, 3, 9), find::text("mark"))));
  // The builder returned null for the 10th, and that means no markers rather than a return to the
  // dots.
  EXPECT_EQ(dots(10), 0u);
}

TEST(CalendarView, WeekendDaysTakeTheirOwnStyleInTheGridAndTheNamesRow) {
  // 13 March 2026 is a Friday, 16 a Monday.
  const Color red = Color::fromARGB(255, 200, 0, 0);
  struct Case {
    std::vector<int> weekend;
    std::optional<TextStyle> style;
    std::vector<int> weekendDays, weekDays;  // of March 2026
    const char* weekendName;
    const char* weekName;
  };
  // The usual weekend in its default look, a Friday-only weekend with its own colour, and no
  // weekend at all. In the second case Saturday and Sunday must look like working days.
  const std::vector<Case> cases = {
      {{6, 7}, std::nullopt, {14, 15}, {13, 16}, "Sat", "Fri"},
      {{5}, TextStyle{.color = red}, {13, 20}, {14, 15, 16}, "Fri", "Sun"},
      {{}, std::nullopt, {}, {13, 14, 15, 16}, nullptr, "Sat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.weekend.size());
    WidgetTester t;
    t.pumpWidget(hosted(std::make_shared<Host>(), [&](CalendarViewProps& p) {
      p.calendarStyle.weekendDays = c.weekend;
      p.calendarStyle.weekendTextStyle = c.style;
    }));
    auto colour = [&](const Finder& f) { return t.props<RawTextProps>(f).style.color; };
    // Searches within the day's own cell, because the same number can appear twice in a grid with
    // outside days.
    auto number = [&](int d) {
      return colour(find::descendant(cell(2026, 3, d), find::text(std::to_string(d))));
    };
    // Monday the 16th is in none of the weekend lists and is neither today nor selected, so it
    // gives the ordinary colour in each case.
    const auto plain = number(16);
    // Unstyled, a weekend number takes the names row's muted colour.
    const auto expected = c.style ? c.style->color : colour(find::text("Mon"));
    // Without this difference the comparisons below would pass even if weekend days were not
    // styled.
    EXPECT_NE(expected, plain);
    for (int d : c.weekendDays) EXPECT_EQ(number(d), expected) << d;
    for (int d : c.weekDays) EXPECT_EQ(number(d), plain) << d;
    // Null in the case without a weekend, where there is no such name to look up.
    if (c.weekendName) {
      EXPECT_EQ(colour(find::text(c.weekendName)), expected);
      // Checked just for a given style: by default the names of working days and weekend days
      // share the same muted colour.
      if (c.style) EXPECT_NE(colour(find::text(c.weekName)), expected);
    }
  }
}

TEST(CalendarView, TheFormatButtonNamesTheOtherFormatAndTheScreenSwitches) {
  auto h = std::make_shared<Host>();
  h->format = CalendarFormat::week;
  WidgetTester t;
  t.pumpWidget(hosted(h));
  // The label names the format to switch to, so a week view offers "Month".
  EXPECT_EQ(t.count(find::byKind("InkWell")), 7u);
  t.tap(find::text("Month"));
  EXPECT_EQ(h->formats, (std::vector<CalendarFormat>{CalendarFormat::month}));
  // The tap merely calls back. The grid grows to 42 cells because the host stores the format and
  // rebuilds.
  EXPECT_EQ(t.count(find::byKind("InkWell")), 42u);
  t.tap(find::text("Week"));
  EXPECT_EQ(t.count(find::byKind("InkWell")), 7u);
  // Switching the format keeps the focused day, so it does not count as a page turn.
  EXPECT_TRUE(h->pages.empty());

  // The host is back in the week format here, so "Month" is the label that would appear if the
  // button were still shown.
  t.pumpWidget(hosted(h, [](CalendarViewProps& p) { p.headerStyle.formatButtonVisible = false; }));
  EXPECT_FALSE(t.exists(find::text("Month")));
}

TEST(CalendarView, AFocusedDayGivenByTheScreenMovesThePage) {
  auto h = std::make_shared<Host>();
  WidgetTester t;
  t.pumpWidget(hosted(h));
  // Two turns forward from March, each stored by the host, so the last day given to the view is 1
  // May.
  t.tap(find::icon(Icons::chevron_right.codePoint));
  t.tap(find::icon(Icons::chevron_right.codePoint));
  EXPECT_TRUE(t.exists(find::text("May 2026")));
  h->focused = day(2026, 3, 10);  // "today" pressed on the screen
  // The same tree is pumped again, so the view keeps its state, and it must notice that the given
  // day changed from 1 May to 10 March.
  t.pumpWidget(hosted(h));
  EXPECT_TRUE(t.exists(find::text("March 2026")));
  h->focused = day(2019, 6, 1);  // before the first day: its page
  t.pumpWidget(hosted(h));
  // 1 June 2019 is clamped to the first day, 1 January 2020, whose page is then shown.
  EXPECT_TRUE(t.exists(find::text("January 2020")));
}

}  // namespace
}  // namespace ui
