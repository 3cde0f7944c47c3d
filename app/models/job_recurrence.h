// A recurring schedule (a `job_recurrences` row), the visits generated from it, the English
// phrases that describe it, and the one rule that turns it into dates. The backend's
// `recurrence_dates` follows the same rule; the shared case table keeps the two in step.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/time.h"

namespace app {

enum class RecurrenceFrequency { daily, weekly, monthlyDay, monthlyWeekday, yearly };
enum class RecurrenceBilling { perVisit, onCompletion, none };
enum class PrepUnconfirmedAction { proceed, flag, skip };

inline constexpr RecurrenceFrequency kRecurrenceFrequencies[] = {
    RecurrenceFrequency::daily, RecurrenceFrequency::weekly, RecurrenceFrequency::monthlyDay,
    RecurrenceFrequency::monthlyWeekday, RecurrenceFrequency::yearly};
inline constexpr RecurrenceBilling kRecurrenceBillings[] = {
    RecurrenceBilling::perVisit, RecurrenceBilling::onCompletion, RecurrenceBilling::none};
inline constexpr PrepUnconfirmedAction kPrepUnconfirmedActions[] = {
    PrepUnconfirmedAction::proceed, PrepUnconfirmedAction::flag, PrepUnconfirmedAction::skip};

std::string_view recurrenceFrequencyKey(RecurrenceFrequency value);
std::string_view recurrenceFrequencyLabel(RecurrenceFrequency value);
RecurrenceFrequency recurrenceFrequencyFromKey(const std::optional<std::string>& key);

std::string_view recurrenceBillingKey(RecurrenceBilling value);
std::string_view recurrenceBillingLabel(RecurrenceBilling value);
RecurrenceBilling recurrenceBillingFromKey(const std::optional<std::string>& key);

std::string_view prepUnconfirmedActionKey(PrepUnconfirmedAction value);
std::string_view prepUnconfirmedActionLabel(PrepUnconfirmedAction value);
PrepUnconfirmedAction prepUnconfirmedActionFromKey(const std::optional<std::string>& key);

struct JobRecurrence {
  std::string id;
  std::int64_t clientId = 0;
  std::string title;
  std::optional<std::string> description;
  RecurrenceFrequency frequency = RecurrenceFrequency::weekly;
  std::int64_t intervalCount = 1;
  std::vector<std::int64_t> weekdays;  // 0 = Sunday ... 6 = Saturday
  std::optional<std::int64_t> monthDay;
  std::optional<std::int64_t> monthWeek;  // 1..5, or -1 for the last
  std::optional<std::int64_t> monthWeekday;
  base::DateTime startsOn = base::DateTime::fromMicrosecondsSinceEpoch(0);  // local midnight
  std::optional<base::DateTime> endsOn;
  std::optional<std::int64_t> occurrenceLimit;
  std::optional<std::string> timeOfDay;  // "HH:mm"
  std::optional<std::int64_t> durationMinutes;
  std::optional<double> estimatedHours;
  RecurrenceBilling billing = RecurrenceBilling::perVisit;
  bool active = true;
  std::optional<base::DateTime> generatedThrough;
  std::int64_t visitsCreated = 0;
  bool reminderEnabled = true;
  std::optional<std::int64_t> reminderHoursBefore;
  std::optional<std::string> reminderMessage;
  bool prepRequired = false;
  std::optional<std::string> prepInstructions;
  std::optional<std::int64_t> prepDeadlineHours;
  PrepUnconfirmedAction prepUnconfirmedAction = PrepUnconfirmedAction::flag;

  // Throws base::JsonTypeError for a missing `id`, a missing or malformed `starts_on`, or a
  // column of the wrong JSON type.
  static JobRecurrence fromJson(const base::Json& row);

  std::string describe() const;
  std::string describeEnd() const;
};

struct RecurrenceVisit {
  std::int64_t visitNumber = 0;
  std::optional<std::string> status;
  std::optional<base::DateTime> scheduledDate;
  std::optional<base::DateTime> completionSignedAt;
  bool isInvoiced = false;

  static RecurrenceVisit fromJson(const base::Json& row);
  bool isLocked() const { return completionSignedAt.has_value() || isInvoiced; }
};

// The pattern of a schedule as the date rule reads it.
struct RecurrencePattern {
  RecurrenceFrequency frequency = RecurrenceFrequency::weekly;
  std::int64_t interval = 1;
  std::vector<std::int64_t> weekdays;
  std::optional<std::int64_t> monthDay;
  std::optional<std::int64_t> monthWeek;
  std::optional<std::int64_t> monthWeekday;
  std::chrono::year_month_day startsOn;
};

// The pattern's dates from `from` to `to` (both included), ascending, never before the start.
// Weeks, months and years are counted from the start's, so the interval keeps its phase; a
// weekly pattern without weekdays repeats the start's weekday. Monthly days that a month lacks
// fall on its last day; week -1 is the last such weekday, and so is a fifth one that a month
// lacks. A yearly start on 29 February falls on the 28th in other years.
std::vector<std::chrono::year_month_day> recurrenceDates(const RecurrencePattern& pattern,
                                                         std::chrono::year_month_day from,
                                                         std::chrono::year_month_day to);

// "yyyy-MM-dd" <-> calendar date; parse gives none for anything else.
std::optional<std::chrono::year_month_day> parseCalendarDate(std::string_view text);
std::string calendarDateText(std::chrono::year_month_day date);

}  // namespace app
