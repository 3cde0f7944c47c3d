/*
 * Turns a stored recurrence rule, or little more than a start time, into the values the schedule
 * editor works on, and turns those values back into what is sent out. forNew or fromRule fills the
 * struct, the setters refill an emptied weekly pattern, and previewRequest, draft and changes then
 * read the same fields. Monthly fields and end settings are given a value only when the chosen
 * frequency or end mode uses them, so unused choices can stay in the struct.
 */
#include "app/jobs/recurring/recurring_editor_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "app/utils/text_format.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

// The whole text has to be a number that fits an int: "45" gives 45, while "", "4x" and a number
// too large give none. Checking end matters because from_chars stops quietly at the first
// character it can't use.
std::optional<int> wholeNumber(const std::string& text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::vector<std::int64_t> sorted(const std::set<std::int64_t>& days) {
  return {days.begin(), days.end()};
}

base::Json nullWhenBlank(const std::string& text) {
  const std::string trimmed = trimmedText(text);
  return trimmed.empty() ? base::Json(nullptr) : base::Json(trimmed);
}

template <typename T>
base::Json orNull(const std::optional<T>& value) {
  return value ? base::Json(*value) : base::Json(nullptr);
}

std::string twoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

}  // namespace

// Converted to local time first, since the same instant can fall on another day in UTC. The
// remainder maps a Sunday counted as 7 to 0 and leaves 1 to 6 unchanged.
std::int64_t sundayBasedWeekday(const base::DateTime& when) { return when.toLocal().weekday() % 7; }

RecurringEditorValues RecurringEditorValues::forNew(base::DateTime now,
                                                    std::optional<std::int64_t> clientId) {
  RecurringEditorValues v;
  v.clientId = clientId;
  v.startsOn = now;
  v.weekdays.insert(sundayBasedWeekday(now));
  return v;
}

RecurringEditorValues RecurringEditorValues::fromRule(const JobRecurrence& rule) {
  RecurringEditorValues v;
  v.title = rule.title;
  v.description = rule.description.value_or("");
  v.estimatedHours = rule.estimatedHours ? estimatedHoursText(*rule.estimatedHours) : "";
  v.reminderMessage = rule.reminderMessage.value_or("");
  v.prepInstructions = rule.prepInstructions.value_or("");
  v.clientId = rule.clientId;
  v.frequency = rule.frequency;
  v.interval = rule.intervalCount;
  v.weekdays = {rule.weekdays.begin(), rule.weekdays.end()};
  // Without a stored day the start's is offered: a rule starting on 5 March gets 5.
  v.monthDay = rule.monthDay.value_or(rule.startsOn.toLocal().day());
  v.monthWeek = rule.monthWeek.value_or(1);
  v.monthWeekday = rule.monthWeekday.value_or(1);
  v.startsOn = rule.startsOn;
  v.endsOn = rule.endsOn;
  v.occurrenceLimit = rule.occurrenceLimit;
  // A stored limit wins over a stored end date when a rule has both; endsOn is still loaded and
  // stays available for the date mode.
  v.endMode = rule.occurrenceLimit ? RecurrenceEndMode::count
              : rule.endsOn        ? RecurrenceEndMode::date
                                   : RecurrenceEndMode::never;
  // Each half falls back by itself: "x:15" becomes 8:15 and "9:y" becomes 9:00. Text with no colon
  // leaves the struct's default of 8:00, and the seconds of "18:45:00" are cut off at the second
  // colon.
  if (rule.timeOfDay) {
    const std::string& time = *rule.timeOfDay;
    if (const auto colon = time.find(':'); colon != std::string::npos) {
      const std::string rest = time.substr(colon + 1);
      v.hour = wholeNumber(time.substr(0, colon)).value_or(8);
      v.minute = wholeNumber(rest.substr(0, rest.find(':'))).value_or(0);
    }
  }
  v.durationMinutes = rule.durationMinutes;
  v.billing = rule.billing;
  v.reminderEnabled = rule.reminderEnabled;
  v.reminderHoursBefore = rule.reminderHoursBefore;
  v.prepRequired = rule.prepRequired;
  v.prepDeadlineHours = rule.prepDeadlineHours;
  v.prepUnconfirmedAction = rule.prepUnconfirmedAction;
  return v;
}

std::string RecurringEditorValues::arrivalText() const {
  return twoDigits(hour) + ":" + twoDigits(minute);
}

// Leaving weekly doesn't empty the set, so the chosen days are still there when the user returns
// to it.
void RecurringEditorValues::setFrequency(RecurrenceFrequency value) {
  frequency = value;
  if (frequency == RecurrenceFrequency::weekly && weekdays.empty())
    weekdays.insert(sundayBasedWeekday(startsOn));
}

void RecurringEditorValues::setStartsOn(base::DateTime value) {
  startsOn = value;
  if (frequency == RecurrenceFrequency::weekly && weekdays.empty())
    weekdays.insert(sundayBasedWeekday(startsOn));
}

RecurrencePreviewRequest RecurringEditorValues::previewRequest() const {
  RecurrencePreviewRequest r;
  if (endMode == RecurrenceEndMode::date) r.endsOn = endsOn;
  r.frequency = frequency;
  r.interval = interval;
  // The preview is short whatever the limit: a limit of 24 asks for 12 dates, 2 asks for 2, and
  // the other end modes ask for 6. The lower bound of 1 keeps a zero or negative limit from asking
  // for nothing.
  r.count = endMode == RecurrenceEndMode::count
                ? std::clamp<std::int64_t>(countInEffect(), 1, kDefaultCount)
                : 6;
  if (frequency == RecurrenceFrequency::monthlyDay) r.monthDay = monthDay;
  if (frequency == RecurrenceFrequency::monthlyWeekday) {
    r.monthWeek = monthWeek;
    r.monthWeekday = monthWeekday;
  }
  r.startsOn = startsOn;
  r.weekdays = sorted(weekdays);
  return r;
}

RecurrenceDraft RecurringEditorValues::draft(const std::string& titleText,
                                             const std::string& descriptionText,
                                             const std::string& hoursText,
                                             const std::string& messageText,
                                             const std::string& prepText) const {
  RecurrenceDraft d;
  // The 0 stands in for a missing client, which _save in the editor screen refuses before it calls
  // this.
  d.clientId = clientId.value_or(0);
  d.title = trimmedText(titleText);
  d.description = trimmedText(descriptionText);
  d.frequency = frequency;
  d.startsOn = startsOn;
  d.interval = interval;
  d.weekdays = sorted(weekdays);
  if (frequency == RecurrenceFrequency::monthlyDay) d.monthDay = monthDay;
  if (frequency == RecurrenceFrequency::monthlyWeekday) {
    d.monthWeek = monthWeek;
    d.monthWeekday = monthWeekday;
  }
  if (endMode == RecurrenceEndMode::date) d.endsOn = endsOn;
  if (endMode == RecurrenceEndMode::count) d.occurrenceLimit = countInEffect();
  d.timeOfDay = arrivalText();
  d.durationMinutes = durationMinutes;
  d.billing = billing;
  d.reminderEnabled = reminderEnabled;
  d.reminderHoursBefore = reminderHoursBefore;
  d.reminderMessage = trimmedText(messageText);
  d.prepRequired = prepRequired;
  d.prepInstructions = trimmedText(prepText);
  d.prepDeadlineHours = prepDeadlineHours;
  d.prepUnconfirmedAction = prepUnconfirmedAction;
  // Text that is no number becomes none here without an error, so it has to be refused before this
  // point.
  d.estimatedHours = parseRecurrenceHours(hoursText);
  return d;
}

base::Json RecurringEditorValues::changes(const std::string& titleText,
                                          const std::string& descriptionText,
                                          const std::string& hoursText,
                                          const std::string& messageText,
                                          const std::string& prepText) const {
  const bool onDate = frequency == RecurrenceFrequency::monthlyDay;
  const bool onWeekday = frequency == RecurrenceFrequency::monthlyWeekday;
  base::Json c = base::Json::object();
  c["title"] = trimmedText(titleText);
  c["description"] = nullWhenBlank(descriptionText);
  c["frequency"] = std::string(recurrenceFrequencyKey(frequency));
  c["interval_count"] = interval;
  c["weekdays"] = sorted(weekdays);
  // An update has to name the fields the pattern doesn't use as well: after a switch from monthly
  // on a date to weekly, null removes the old day.
  c["month_day"] = onDate ? base::Json(monthDay) : base::Json(nullptr);
  c["month_week"] = onWeekday ? base::Json(monthWeek) : base::Json(nullptr);
  c["month_weekday"] = onWeekday ? base::Json(monthWeekday) : base::Json(nullptr);
  c["starts_on"] = RecurrenceService::dateOnly(startsOn);
  c["ends_on"] = endMode == RecurrenceEndMode::date && endsOn
                     ? base::Json(RecurrenceService::dateOnly(*endsOn))
                     : base::Json(nullptr);
  c["occurrence_limit"] =
      endMode == RecurrenceEndMode::count ? base::Json(countInEffect()) : base::Json(nullptr);
  c["time_of_day"] = arrivalText();
  c["duration_minutes"] = orNull(durationMinutes);
  c["estimated_hours"] = orNull(parseRecurrenceHours(hoursText));
  c["billing"] = std::string(recurrenceBillingKey(billing));
  c["reminder_enabled"] = reminderEnabled;
  c["reminder_hours_before"] = orNull(reminderHoursBefore);
  c["reminder_message"] = nullWhenBlank(messageText);
  c["prep_required"] = prepRequired;
  c["prep_instructions"] = nullWhenBlank(prepText);
  c["prep_deadline_hours"] = orNull(prepDeadlineHours);
  c["prep_unconfirmed_action"] = std::string(prepUnconfirmedActionKey(prepUnconfirmedAction));
  c["active"] = true;
  return c;
}

std::optional<double> parseRecurrenceHours(const std::string& text) {
  const std::string trimmed = trimmedText(text);
  if (trimmed.empty()) return std::nullopt;
  double value = 0;
  const auto [end, ec] =
      std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  // Three ways to fail: "2h" leaves characters over, "1e999" is out of range, and "nan" parses but
  // isn't finite.
  if (ec != std::errc() || end != trimmed.data() + trimmed.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::string estimatedHoursText(double hours) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, hours);
  std::string text(buffer, ec == std::errc() ? end : buffer);
  // to_chars writes the shortest form, so 2 comes out as "2" and needs the ".0". An e marks an
  // exponent and an n is found in "inf" and "nan"; those are left as they are.
  if (text.find_first_of(".en") == std::string::npos) text += ".0";
  return text;
}

std::string durationLabel(std::int64_t minutes) {
  if (minutes < 60) return std::to_string(minutes) + " min";
  if (minutes % 60 == 0) return std::to_string(minutes / 60) + " hr";
  // Adding 30 before dividing by 60 rounds to the nearest tenth of an hour: 100 minutes gives 1030
  // / 60 = 17, shown as "1.7 hr", and 119 gives 20, shown as "2.0 hr".
  const std::int64_t tenths = (minutes * 10 + 30) / 60;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " hr";
}

std::string clientDisplayName(const base::Json& row) {
  // A field that is missing, not a string or blank counts as empty, so a null company falls
  // through to the person's name.
  const auto field = [&row](const char* name) {
    const auto it = row.find(name);
    return it != row.end() && it->is_string() ? trimmedText(it->get<std::string>())
                                              : std::string();
  };
  if (std::string company = field("company_name"); !company.empty()) return company;
  std::string name;
  for (const std::string& part : {field("first_name"), field("last_name")}) {
    if (part.empty()) continue;
    name += (name.empty() ? "" : " ") + part;
  }
  return name;
}

std::string generationLine(const JobRecurrence& rule) {
  // Returns before the date is looked at, so a rule with no visits shows no "through" date even if
  // it has one.
  if (rule.visitsCreated == 0) return "No visits scheduled yet";
  std::string line = std::to_string(rule.visitsCreated) +
                     (rule.visitsCreated == 1 ? " visit" : " visits") + " scheduled";
  if (rule.generatedThrough) line += " through " + intl::formatDate("yMMMd", *rule.generatedThrough);
  return line;
}

}  // namespace app
