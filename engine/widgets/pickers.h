// Date, date-range and time pickers: a month calendar with Monday-first weeks, in dialogs that
// resolve like showDialog. Texts follow the locale (English and Spanish); days are local dates.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/future.h"
#include "base/time.h"
#include "engine/core/element.h"
#include "engine/core/geometry.h"

namespace ui {

// A day of the calendar, without a time.
struct CalendarDay {
  int year = 1970, month = 1, day = 1;
  static CalendarDay of(const base::DateTime& when);
  // Local midnight of the day.
  base::DateTime toDateTime() const;
  CalendarDay addDays(int days) const;
  int weekday() const;  // 1 = Monday ... 7 = Sunday
  auto operator<=>(const CalendarDay&) const = default;
};
int daysInMonth(int year, int month);

// Names in the locale's language (Spanish for "es", else English), shared by the calendars.
std::string calendarMonthYear(BuildContext& context, int year, int month);  // "March 2026"
std::string calendarShortWeekday(BuildContext& context, int weekday);       // 1 = Monday: "Mon"

struct CalendarDatePickerProps {
  Key key;
  base::DateTime initialDate;  // moved into [firstDate, lastDate]
  base::DateTime firstDate;
  base::DateTime lastDate;
  std::optional<base::DateTime> currentDate;  // marked as today; none: now
  std::function<void(base::DateTime)> onDateChanged;
};
// A month of days under its "month year" title with previous and next buttons; the title opens a
// list of the years offered. Days outside the first and last date cannot be chosen.
Widget CalendarDatePicker(CalendarDatePickerProps p);

struct DatePickerOptions {
  base::DateTime initialDate;  // an initial date outside [firstDate, lastDate] is moved into it
  base::DateTime firstDate;
  base::DateTime lastDate;
  std::optional<base::DateTime> currentDate;
  std::string helpText;     // empty: "Select date" in the locale's language
  std::string cancelText;   // empty: the locale's "Cancel"
  std::string confirmText;  // empty: the locale's "OK"
  bool barrierDismissible = true;
  bool useRootNavigator = true;
};
// The chosen day at local midnight; none when cancelled or dismissed.
base::Future<std::optional<base::DateTime>> showDatePicker(BuildContext& context,
                                                           DatePickerOptions o);

struct DateTimeRange {
  base::DateTime start;
  base::DateTime end;
  bool operator==(const DateTimeRange&) const = default;
};

struct DateRangePickerOptions {
  std::optional<DateTimeRange> initialDateRange;  // moved into [firstDate, lastDate]
  base::DateTime firstDate;
  base::DateTime lastDate;
  std::optional<base::DateTime> currentDate;
  std::string helpText;    // empty: "Select range"
  std::string cancelText;  // empty: "Cancel"
  std::string saveText;    // empty: "Save"
  bool barrierDismissible = true;
  bool useRootNavigator = true;
};
// The first tap picks the start, the next one on or after it the end (one before it starts
// again); Save needs both. Days at local midnight; none when cancelled.
base::Future<std::optional<DateTimeRange>> showDateRangePicker(BuildContext& context,
                                                               DateRangePickerOptions o);

struct TimeOfDay {
  int hour = 0;  // 0..23
  int minute = 0;
  static TimeOfDay of(const base::DateTime& when) { return {when.hour(), when.minute()}; }
  // In the locale's clock: "2:05 PM" in English, "14:05" in Spanish.
  std::string format(BuildContext& context) const;
  auto operator<=>(const TimeOfDay&) const = default;
};

struct TimePickerOptions {
  TimeOfDay initialTime;
  std::string helpText;  // empty: "Select time"
  std::string cancelText;
  std::string confirmText;
  std::optional<bool> use24HourFormat;  // none: by locale (English 12-hour, Spanish 24-hour)
  bool barrierDismissible = true;
  bool useRootNavigator = true;
};
// Hours first, then minutes in five-minute steps; arrow keys move the field shown by one.
base::Future<std::optional<TimeOfDay>> showTimePicker(BuildContext& context, TimePickerOptions o);

}  // namespace ui
