// A single-day picker over a month or week grid (weeks start on Monday) with its own header.
// A selection is reported as the range from the day's midnight to 23:59 of it.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "base/time.h"
#include "engine/core/widget.h"

namespace app {

struct DateRange {
  base::DateTime start = base::DateTime::fromMicrosecondsSinceEpoch(0);
  base::DateTime end = base::DateTime::fromMicrosecondsSinceEpoch(0);
  bool operator==(const DateRange&) const = default;
};

// The same local day at 23:59:00.000.
base::DateTime endOfDay(const base::DateTime& d);
base::DateTime startOfDay(const base::DateTime& d);
bool isSameDay(const base::DateTime& a, const base::DateTime& b);
// Local midnight of the 1st of the next / previous month.
base::DateTime nextMonth(const base::DateTime& d);
base::DateTime previousMonth(const base::DateTime& d);
// Exactly 7 × 24 hours later / earlier.
base::DateTime nextWeek(const base::DateTime& d);
base::DateTime previousWeek(const base::DateTime& d);
// The days a page shows: whole Monday-to-Sunday weeks around the focused month or week.
std::vector<base::DateTime> calendarPageDays(const base::DateTime& focused, bool weekView);

// The calendar runs from 1 January 1970 to 1 January 2100 (local midnights); days outside are
// shown disabled and the focus never leaves the range.
base::DateTime calendarFirstDay();
base::DateTime calendarLastDay();
bool isCalendarDayEnabled(const base::DateTime& day);
// The focus after a header arrow or a swipe: a month or week on (direction +1) or back (-1),
// held to the first or last day at the ends.
base::DateTime steppedFocus(const base::DateTime& focused, bool weekView, int direction);

struct WexloomCalendarProps {
  ui::Key key;
  bool weekView = false;
  ui::Color color{0xff4b986c};
  std::function<void(const DateRange&)> onRangeChanged;
  std::optional<ui::Color> iconColor;
  std::optional<ui::TextStyle> dayTextStyle, weekdayTextStyle, outsideDayTextStyle,
      selectedDayTextStyle, titleTextStyle;
  std::optional<double> rowHeight;  // 60 in week view, 50 in month view
  std::vector<base::DateTime> eventDates;
};

class WexloomCalendarWidget : public ui::StatefulWidget {
 public:
  explicit WexloomCalendarWidget(WexloomCalendarProps p)
      : StatefulWidget(p.key), props(std::move(p)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
  WexloomCalendarProps props;
};
// Day cells are keyed "calendar-day-Y-M-D", event dots "job-day-marker-Y-M-D".
ui::Widget WexloomCalendar(WexloomCalendarProps p);

class WexloomCalendarState : public ui::State<WexloomCalendarWidget> {
 public:
  // Selects the day and reports its range.
  virtual void setSelectedDay(const base::DateTime& day) = 0;
};

struct CalendarHeaderProps {
  ui::Key key;
  base::DateTime focusedDay = base::DateTime::fromMicrosecondsSinceEpoch(0);
  std::function<void()> onPrevious, onNext, onToday;
  std::optional<ui::Color> iconColor;
  std::optional<ui::TextStyle> titleTextStyle;
};
// One row: a 16-wide lead, the focused month's title and the today, previous and next buttons,
// keyed "calendar-today", "calendar-previous" and "calendar-next".
ui::Widget CalendarHeader(CalendarHeaderProps p);

}  // namespace app
