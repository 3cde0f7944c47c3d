// A paged calendar of month or week rows between a first and a last day: a header with the title
// between previous and next chevrons, weekday names, day cells with markers under them. The
// caller owns the focused and the selected day and hears of taps, page turns and format changes.
// Days are local dates; callbacks get them at local midnight.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/time.h"
#include "engine/core/element.h"
#include "engine/core/geometry.h"

namespace ui {

enum class CalendarFormat { month, week };
enum class StartingDayOfWeek { monday, sunday };

struct CalendarHeaderStyle {
  bool titleCentered = false;
  bool formatButtonVisible = true;  // a button naming the other format
  std::optional<TextStyle> titleTextStyle;
};

struct CalendarStyle {
  bool outsideDaysVisible = true;  // days of the neighbouring months in the month grid
  std::optional<Color> todayColor;     // none: the primary colour at 25 %
  std::optional<TextStyle> todayTextStyle;
  std::optional<Color> selectedColor;  // none: the primary colour
  std::optional<TextStyle> selectedTextStyle;  // none: on-primary
  // ISO weekdays (1 Monday to 7 Sunday) shown as the weekend, numbers and names alike.
  std::vector<int> weekendDays = {6, 7};
  std::optional<TextStyle> weekendTextStyle;  // none: the on-surface colour at 60 %
  int markersMaxCount = 4;             // dots of the default markers
  std::optional<Color> markerColor;    // none: the on-surface colour
  double markerSize = 5;
};

// A builder returning null falls back to the default for that day.
struct CalendarBuilders {
  // Any day: (context, day, focused day).
  std::function<Widget(BuildContext&, const base::DateTime&, const base::DateTime&)> defaultBuilder;
  std::function<Widget(BuildContext&, const base::DateTime&, const base::DateTime&)> todayBuilder;
  std::function<Widget(BuildContext&, const base::DateTime&, const base::DateTime&)> selectedBuilder;
  std::function<Widget(BuildContext&, const base::DateTime&, const base::DateTime&)> outsideBuilder;
  // What sits under a day's number; replaces the default dots.
  std::function<Widget(BuildContext&, const base::DateTime&)> markerBuilder;
  // The header's title for the focused day.
  std::function<Widget(BuildContext&, const base::DateTime&)> headerTitleBuilder;
};

struct CalendarViewProps {
  Key key;
  base::DateTime firstDay;
  base::DateTime lastDay;
  // The page shows this day, moved into [firstDay, lastDay]; a new one given moves the page.
  base::DateTime focusedDay;
  std::optional<base::DateTime> currentDay;  // marked as today; none: now
  CalendarFormat calendarFormat = CalendarFormat::month;
  StartingDayOfWeek startingDayOfWeek = StartingDayOfWeek::sunday;
  bool headerVisible = true;
  CalendarHeaderStyle headerStyle;
  CalendarStyle calendarStyle;
  CalendarBuilders calendarBuilders;
  double rowHeight = 52;
  double daysOfWeekHeight = 20;
  // How many events a day has, for the default markers (none: no markers).
  std::function<int(const base::DateTime&)> eventCount;
  std::function<bool(const base::DateTime&)> selectedDayPredicate;
  // (selected day, focused day), both the day tapped; days outside [firstDay, lastDay] cannot
  // be chosen. A tap on a day of the neighbouring month also turns the page (onPageChanged).
  std::function<void(const base::DateTime&, const base::DateTime&)> onDaySelected;
  // The new focused day after a page turn: the first day of the new page within range.
  std::function<void(const base::DateTime&)> onPageChanged;
  // The format the header's button asks for.
  std::function<void(CalendarFormat)> onFormatChanged;
};
// The chevrons and a horizontal swipe of 60 pixels or more turn the page. Each day cell is an
// InkWell keyed by calendarDayKey.
Widget CalendarView(CalendarViewProps p);

// The key of a day's cell, so tests and screens can find one day among the 28 to 42 shown.
Key calendarDayKey(const base::DateTime& day);

// The day's local date equals the other's.
bool isSameDay(const base::DateTime& a, const base::DateTime& b);

}  // namespace ui
