// What the schedule editor holds while a schedule is written, and how it turns into the rule
// the backend stores and the preview it asks for. Kept apart from the widgets so the rules of
// the form (defaults, kept weekdays, counts in effect) read without a screen.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "app/models/job_recurrence.h"
#include "app/services/recurring/recurrence_service.h"
#include "base/json.h"
#include "base/time.h"

namespace app {

enum class RecurrenceEndMode { never, date, count };

struct RecurringEditorValues {
  // The five texts as first shown; the screen's controllers own them afterwards.
  std::string title, description, estimatedHours, reminderMessage, prepInstructions;
  std::optional<std::int64_t> clientId;
  RecurrenceFrequency frequency = RecurrenceFrequency::weekly;
  std::int64_t interval = 1;
  std::set<std::int64_t> weekdays;  // 0 = Sunday ... 6 = Saturday
  std::int64_t monthDay = 1, monthWeek = 1, monthWeekday = 1;
  base::DateTime startsOn = base::DateTime::fromMicrosecondsSinceEpoch(0);
  std::optional<base::DateTime> endsOn;
  std::optional<std::int64_t> occurrenceLimit;
  RecurrenceEndMode endMode = RecurrenceEndMode::never;
  int hour = 8, minute = 0;
  std::optional<std::int64_t> durationMinutes = 60;
  RecurrenceBilling billing = RecurrenceBilling::perVisit;
  bool reminderEnabled = true;
  std::optional<std::int64_t> reminderHoursBefore;
  bool prepRequired = false;
  std::optional<std::int64_t> prepDeadlineHours;
  PrepUnconfirmedAction prepUnconfirmedAction = PrepUnconfirmedAction::flag;

  static constexpr std::int64_t kDefaultCount = 12;

  static RecurringEditorValues forNew(base::DateTime now, std::optional<std::int64_t> clientId);
  static RecurringEditorValues fromRule(const JobRecurrence& rule);

  std::int64_t countInEffect() const { return occurrenceLimit.value_or(kDefaultCount); }
  // "HH:mm".
  std::string arrivalText() const;

  // A weekly pattern always has a day: the start's, when the set was emptied.
  void setFrequency(RecurrenceFrequency value);
  void setStartsOn(base::DateTime value);

  RecurrencePreviewRequest previewRequest() const;
  // The texts are the controllers' current ones; the caller has checked the client.
  RecurrenceDraft draft(const std::string& titleText, const std::string& descriptionText,
                        const std::string& hoursText, const std::string& messageText,
                        const std::string& prepText) const;
  // Every column of an edited rule, null to clear; the rule runs again once saved.
  base::Json changes(const std::string& titleText, const std::string& descriptionText,
                     const std::string& hoursText, const std::string& messageText,
                     const std::string& prepText) const;
};

// Sunday = 0.
std::int64_t sundayBasedWeekday(const base::DateTime& when);
// A trimmed decimal number; none for blank text, anything else, or a value too big to hold.
std::optional<double> parseRecurrenceHours(const std::string& text);
// Always with a decimal point: 2 -> "2.0", 2.25 -> "2.25".
std::string estimatedHoursText(double hours);
// "15 min", "1 hr", "1.5 hr".
std::string durationLabel(std::int64_t minutes);
// A client row's name: the company, else first and last name; may be empty.
std::string clientDisplayName(const base::Json& row);
// The list card's line of generated visits.
std::string generationLine(const JobRecurrence& rule);

}  // namespace app
