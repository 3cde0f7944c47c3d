/*
 * Reads recurrence and visit rows, puts a series into words, and works out the dates on which it
 * falls. Rows pass through small typed readers that treat a missing and a null column alike and
 * throw on a wrong type, apart from a few dates that are read leniently. `recurrenceDates` works
 * on calendar days without a time of day and returns them in ascending order within a window.
 * `describe` fills in the same defaults for a missing weekday list, month day, week or month
 * weekday as the date calculation, so a change to one default has to be made in both.
 */
#include "app/models/job_recurrence.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/models/keyed_enum.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using namespace std::chrono;

// Each entry pairs the stored key with the label for people. Labels can be reworded, but a changed
// key would no longer match rows already stored.
constexpr KeyedEnumInfo kFrequencyInfo[] = {{"daily", "Daily"},
                                            {"weekly", "Weekly"},
                                            {"monthly_day", "Monthly on a date"},
                                            {"monthly_weekday", "Monthly on a weekday"},
                                            {"yearly", "Yearly"}};
constexpr KeyedEnumInfo kBillingInfo[] = {{"per_visit", "Invoice each visit"},
                                          {"on_completion", "Invoice when the series ends"},
                                          {"none", "No automatic invoice"}};
constexpr KeyedEnumInfo kPrepInfo[] = {
    {"proceed", "Go anyway"}, {"flag", "Go, but warn the crew"}, {"skip", "Don't go"}};

// Marked as not returning, so the readers can go on using the value right after their check.
[[noreturn]] void wrongType(std::string_view key, std::string_view expected) {
  throw base::JsonTypeError("column \"" + std::string(key) + "\" is no " + std::string(expected));
}

// The pointer leads into `row` and holds just as long as that object lives unchanged.
const base::Json* present(const base::Json& row, std::string_view key) {
  auto it = row.find(key);
  if (it == row.end() || it->is_null()) return nullptr;
  return &*it;
}

// Cuts off the fraction, so 2.9 gives 2 and -2.9 gives -2.
std::int64_t truncated(const base::Json& value, std::string_view key) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (!value.is_number()) wrongType(key, "number");
  const double real = value.get<double>();
  if (!std::isfinite(real)) wrongType(key, "finite number");
  // Converting a double beyond the 64-bit range is undefined in C++, so the value is first held
  // within 9.2e18, a little under the limit of about 9.22e18.
  return static_cast<std::int64_t>(std::trunc(std::clamp(real, -9.2e18, 9.2e18)));
}

// A missing value gives nothing and leaves the default to the caller, while a value that is no
// number throws.
std::optional<std::int64_t> integer(const base::Json& row, std::string_view key) {
  const base::Json* v = present(row, key);
  if (!v) return std::nullopt;
  return truncated(*v, key);
}

std::optional<double> real(const base::Json& row, std::string_view key) {
  const base::Json* v = present(row, key);
  if (!v) return std::nullopt;
  if (!v->is_number()) wrongType(key, "number");
  return v->get<double>();
}

std::optional<std::string> text(const base::Json& row, std::string_view key) {
  const base::Json* v = present(row, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) wrongType(key, "text");
  return v->get<std::string>();
}

// No conversion takes place: 1 or "true" throws.
std::optional<bool> boolean(const base::Json& row, std::string_view key) {
  const base::Json* v = present(row, key);
  if (!v) return std::nullopt;
  if (!v->is_boolean()) wrongType(key, "boolean");
  return v->get<bool>();
}

// Only non-empty text is read; anything else, or text that is no date, is no date.
std::optional<base::DateTime> lenientDate(const base::Json& row, std::string_view key) {
  // Unlike `text`, this does not throw on a number or other kind, so an odd optional date can't
  // make the whole row unreadable.
  const base::Json* v = present(row, key);
  if (!v || !v->is_string() || v->get_ref<const std::string&>().empty()) return std::nullopt;
  return base::DateTime::tryParse(v->get<std::string>());
}

// 11, 12 and 13 keep "th" although they end in 1, 2 and 3, also after a hundred: 21 gives "21st"
// but 112 gives "112th".
std::string ordinal(std::int64_t n) {
  const std::int64_t lastTwo = std::abs(n) % 100, last = std::abs(n) % 10;
  const char* suffix = "th";
  if (lastTwo < 11 || lastTwo > 13) {
    if (last == 1) suffix = "st";
    if (last == 2) suffix = "nd";
    if (last == 3) suffix = "rd";
  }
  return std::to_string(n) + suffix;
}

// In C++ the remainder of a negative number is negative, so 7 is added before the second
// remainder: -1 gives 6, and 7 gives 0. The result can be used directly as an index into seven
// weekdays.
int modSeven(std::int64_t n) {
  return static_cast<int>(((n % 7) + 7) % 7);
}

// 0 = Sunday, as the rows store weekdays.
int sundayBased(const base::DateTime& when) {
  // A Sunday counted as 7 becomes 0, and 1 to 6 stay as they are.
  return when.weekday() % 7;
}
int sundayBased(sys_days day) {
  return static_cast<int>(weekday(day).c_encoding());
}

// Brings a day that the month lacks back to its last: 31 in February 2024 gives the 29th.
year_month_day clampedDay(year_month ym, unsigned day) {
  const unsigned last = static_cast<unsigned>(year_month_day(ym / std::chrono::last).day());
  return ym / std::chrono::day(std::min(day, last));
}

// The `week`th (1..5, -1 last) `dow` of the month; a fifth that the month lacks is its last.
year_month_day nthWeekday(year_month ym, std::int64_t week, int dow) {
  const sys_days first = sys_days(ym / 1);
  // Days from the 1st to the first wanted weekday. February 2024 starts on a Thursday (4), so for
  // Monday (1) this is -3 modulo 7, or 4, and the first Monday is the 5th.
  const int offset = modSeven(dow - sundayBased(first));
  const year_month_day last = year_month_day(ym / std::chrono::last);
  const int lastDay = static_cast<int>(static_cast<unsigned>(last.day()));
  // Days to go back from the end of the month. The 29th of February 2024 is a Thursday, so the
  // last Monday lies 3 days earlier, on the 26th.
  const int lastOffset = modSeven(sundayBased(sys_days(last)) - dow);
  if (week == -1) return ym / std::chrono::day(static_cast<unsigned>(lastDay - lastOffset));
  int day = 1 + offset + 7 * static_cast<int>(week - 1);
  // A fifth Monday in that month would be 1 + 4 + 28 = 33, past 29, so the 26th is taken. Weeks 1
  // to 4 fit in any month.
  if (day > lastDay) day = lastDay - lastOffset;
  return ym / std::chrono::day(static_cast<unsigned>(day));
}

}  // namespace

std::string_view recurrenceFrequencyKey(RecurrenceFrequency v) {
  return keyedEnumInfo(kFrequencyInfo, v).key;
}
std::string_view recurrenceFrequencyLabel(RecurrenceFrequency v) {
  return keyedEnumInfo(kFrequencyInfo, v).label;
}
// Weekly is handed to the lookup as its fallback.
RecurrenceFrequency recurrenceFrequencyFromKey(const std::optional<std::string>& key) {
  return keyedEnumFromKey(kFrequencyInfo, key, RecurrenceFrequency::weekly);
}
std::string_view recurrenceBillingKey(RecurrenceBilling v) {
  return keyedEnumInfo(kBillingInfo, v).key;
}
std::string_view recurrenceBillingLabel(RecurrenceBilling v) {
  return keyedEnumInfo(kBillingInfo, v).label;
}
RecurrenceBilling recurrenceBillingFromKey(const std::optional<std::string>& key) {
  return keyedEnumFromKey(kBillingInfo, key, RecurrenceBilling::perVisit);
}
std::string_view prepUnconfirmedActionKey(PrepUnconfirmedAction v) {
  return keyedEnumInfo(kPrepInfo, v).key;
}
std::string_view prepUnconfirmedActionLabel(PrepUnconfirmedAction v) {
  return keyedEnumInfo(kPrepInfo, v).label;
}
// The fallback is the middle way: the visit goes ahead, with a warning to the crew.
PrepUnconfirmedAction prepUnconfirmedActionFromKey(const std::optional<std::string>& key) {
  return keyedEnumFromKey(kPrepInfo, key, PrepUnconfirmedAction::flag);
}

// Just the id and the start date are required, since no default could stand in for them. The other
// columns may be missing or null, but most still throw when they hold the wrong type.
JobRecurrence JobRecurrence::fromJson(const base::Json& row) {
  if (!row.is_object()) throw base::JsonTypeError("a recurrence row is no object");
  JobRecurrence r;
  auto id = text(row, "id");
  if (!id) throw base::JsonTypeError("column \"id\" is missing");
  r.id = *id;
  auto starts = text(row, "starts_on");
  // A missing start and an unreadable one both end in the error below, as no date can be computed
  // without it.
  std::optional<base::DateTime> startsOn =
      starts ? base::DateTime::tryParse(*starts) : std::nullopt;
  if (!startsOn) throw base::JsonTypeError("column \"starts_on\" is no date");
  r.startsOn = *startsOn;

  r.clientId = integer(row, "client_id").value_or(0);
  r.title = text(row, "title").value_or("");
  r.description = text(row, "description");
  r.frequency = recurrenceFrequencyFromKey(text(row, "frequency"));
  r.intervalCount = integer(row, "interval_count").value_or(1);
  // A null inside the array throws, because `truncated` gets the item without the null check.
  // Numbers outside 0 to 6 are kept here and wrapped by `modSeven` when used.
  if (const base::Json* days = present(row, "weekdays")) {
    if (!days->is_array()) wrongType("weekdays", "array");
    for (const auto& d : *days) r.weekdays.push_back(truncated(d, "weekdays"));
  }
  r.monthDay = integer(row, "month_day");
  r.monthWeek = integer(row, "month_week");
  r.monthWeekday = integer(row, "month_weekday");
  // An unreadable end date counts as none, so the series then reads as open-ended.
  r.endsOn = lenientDate(row, "ends_on");
  r.occurrenceLimit = integer(row, "occurrence_limit");
  r.timeOfDay = text(row, "time_of_day");
  r.durationMinutes = integer(row, "duration_minutes");
  r.estimatedHours = real(row, "estimated_hours");
  r.billing = recurrenceBillingFromKey(text(row, "billing"));
  r.active = boolean(row, "active").value_or(true);
  r.generatedThrough = lenientDate(row, "generated_through");
  r.visitsCreated = integer(row, "visits_created").value_or(0);
  r.reminderEnabled = boolean(row, "reminder_enabled").value_or(true);
  r.reminderHoursBefore = integer(row, "reminder_hours_before");
  r.reminderMessage = text(row, "reminder_message");
  r.prepRequired = boolean(row, "prep_required").value_or(false);
  r.prepInstructions = text(row, "prep_instructions");
  r.prepDeadlineHours = integer(row, "prep_deadline_hours");
  r.prepUnconfirmedAction = prepUnconfirmedActionFromKey(text(row, "prep_unconfirmed_action"));
  return r;
}

// Builds the sentence from the interval and the frequency, for example "Every 2 weeks on Mon, Wed"
// for interval 2 and weekdays 3 and 1.
std::string JobRecurrence::describe() const {
  static constexpr const char* kShort[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kLong[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};
  const bool one = intervalCount == 1;
  const std::string prefix = one ? "Every" : "Every " + std::to_string(intervalCount);
  auto unit = [&](const char* word) { return prefix + " " + word + (one ? "" : "s"); };
  switch (frequency) {
    case RecurrenceFrequency::daily:
      return one ? "Every day" : "Every " + std::to_string(intervalCount) + " days";
    case RecurrenceFrequency::weekly: {
      // Sorted in a copy, as the method is const and the stored order should stay.
      std::vector<std::int64_t> days = weekdays;
      std::sort(days.begin(), days.end());
      std::string list;
      // With no weekdays given, the series falls on the weekday of its start date.
      if (days.empty()) list = kShort[sundayBased(startsOn)];
      for (std::size_t i = 0; i < days.size(); ++i)
        list += (i ? ", " : "") + std::string(kShort[modSeven(days[i])]);
      return unit("week") + " on " + list;
    }
    case RecurrenceFrequency::monthlyDay:
      return unit("month") + " on the " + ordinal(monthDay.value_or(startsOn.day()));
    case RecurrenceFrequency::monthlyWeekday: {
      // Stays "first" for a missing week or a number without a case, which agrees with the week
      // that `recurrenceDates` falls back to.
      const char* week = "first";
      switch (monthWeek.value_or(1)) {
        case 2:
          week = "second";
          break;
        case 3:
          week = "third";
          break;
        case 4:
          week = "fourth";
          break;
        case 5:
          week = "fifth";
          break;
        case -1:
          week = "last";
          break;
      }
      // A missing weekday is Monday.
      return unit("month") + " on the " + week + " " + kLong[modSeven(monthWeekday.value_or(1))];
    }
    case RecurrenceFrequency::yearly:
      return unit("year") + " on " + intl::formatDate("MMMd", startsOn);
  }
  // Reached just when the frequency holds a value outside its enumerators.
  return {};
}

// The visit limit comes first: when a series has both a limit and an end date, the date is not
// mentioned.
std::string JobRecurrence::describeEnd() const {
  if (occurrenceLimit) return "for " + std::to_string(*occurrenceLimit) + " visits";
  if (!endsOn) return "with no end date";
  return "until " + intl::formatDate("yMMMd", *endsOn);
}

RecurrenceVisit RecurrenceVisit::fromJson(const base::Json& row) {
  if (!row.is_object()) throw base::JsonTypeError("a visit row is no object");
  // A missing or null id passes; one that is present has to be a number.
  if (const base::Json* id = present(row, "id"); id && !id->is_number()) wrongType("id", "number");
  text(row, "title");  // checked, not kept
  RecurrenceVisit v;
  v.visitNumber = integer(row, "visit_number").value_or(0);
  v.status = text(row, "status");
  v.scheduledDate = lenientDate(row, "scheduled_date");
  v.completionSignedAt = lenientDate(row, "completion_signed_at");
  v.isInvoiced = boolean(row, "is_invoiced").value_or(false);
  return v;
}

// Lists the dates of the pattern from `from` to `to`, both included. No visit limit or end date of
// the series is looked at here, so `to` is what ends the list. Each frequency jumps close to the
// window instead of walking there from the start date.
std::vector<year_month_day> recurrenceDates(const RecurrencePattern& p, year_month_day from,
                                            year_month_day to) {
  std::vector<year_month_day> out;
  const sys_days start = sys_days(p.startsOn);
  // A window that opens before the series is cut to its start, which also keeps the differences
  // below from being negative.
  const sys_days first = std::max(start, sys_days(from)), last = sys_days(to);
  // An invalid date or an empty window gives an empty list, not an error.
  if (!p.startsOn.ok() || !from.ok() || !to.ok() || first > last) return out;
  // An interval of zero or less counts as 1; otherwise the loops would not move forward.
  const std::int64_t step = std::max<std::int64_t>(p.interval, 1);
  // The monthly and yearly loops choose whole months or years, so their first and last date can
  // lie outside the window. With a start on 15 January and month day 10, 10 January is dropped
  // here.
  auto keep = [&](year_month_day d) {
    if (d.ok() && sys_days(d) >= first && sys_days(d) <= last) out.push_back(d);
  };

  switch (p.frequency) {
    case RecurrenceFrequency::daily: {
      const std::int64_t behind = (first - start).count();
      // Division rounded up, to find the first step inside the window. Start 1 January, step 3,
      // window from 6 January: 5 days behind gives k = (5 + 2) / 3 = 2, so the list begins on 7
      // January.
      const std::int64_t k = (behind + step - 1) / step;
      for (sys_days d = start + days(k * step); d <= last; d += days(step)) out.push_back(d);
      break;
    }
    case RecurrenceFrequency::weekly: {
      bool wanted[7] = {};
      if (p.weekdays.empty()) wanted[sundayBased(start)] = true;
      for (auto w : p.weekdays) wanted[modSeven(w)] = true;
      // Weeks are counted from the Sunday on or before the start, not from the start itself, so
      // all weekdays of one calendar week share a number.
      const sys_days startWeek = start - days(sundayBased(start));
      for (sys_days d = first; d <= last; d += days(1)) {
        // For a start on Wednesday 3 January 2024 the count begins on 31 December. With step 2,
        // Monday the 8th is 8 / 7 = week 1 and skipped, and Monday the 15th is 15 / 7 = week 2 and
        // kept.
        const std::int64_t week = (d - startWeek).count() / 7;
        if (week % step == 0 && wanted[sundayBased(d)]) out.push_back(d);
      }
      break;
    }
    case RecurrenceFrequency::monthlyDay:
    case RecurrenceFrequency::monthlyWeekday: {
      const year_month startMonth = p.startsOn.year() / p.startsOn.month();
      const year_month lastMonth = to.year() / to.month();
      const std::int64_t behind =
          (year_month_day(first).year() / year_month_day(first).month() - startMonth).count();
      // Rounds the months up to a multiple of the step, so the rhythm stays tied to the start
      // month: start in January, step 3, window from March gives (2 + 2) / 3 * 3 = 3, hence April.
      // Stepping by month instead of by date keeps a 31st that became 29 February from turning
      // March into the 29th.
      for (year_month ym = startMonth + months((behind + step - 1) / step * step); ym <= lastMonth;
           ym += months(step)) {
        if (p.frequency == RecurrenceFrequency::monthlyDay) {
          // Limited to 1 to 31 before the cast to unsigned, where a negative day would become a
          // huge one. `clampedDay` then fits it to the month.
          const std::int64_t day = std::clamp<std::int64_t>(
              p.monthDay.value_or(static_cast<unsigned>(p.startsOn.day())), 1, 31);
          keep(clampedDay(ym, static_cast<unsigned>(day)));
        } else {
          std::int64_t week = p.monthWeek.value_or(1);
          // -1 stands for the last week and has to survive; 0, 6 and the like become the first.
          if (week != -1 && (week < 1 || week > 5)) week = 1;
          keep(nthWeekday(ym, week, modSeven(p.monthWeekday.value_or(1))));
        }
      }
      break;
    }
    case RecurrenceFrequency::yearly: {
      const int startYear = static_cast<int>(p.startsOn.year());
      const int behind = static_cast<int>(year_month_day(first).year()) - startYear;
      // The same rounding in years. The day is taken from the start date each time, so a start on
      // 29 February 2024 gives the 28th in 2025 and the 29th again in 2028.
      for (int y = startYear + static_cast<int>((behind + step - 1) / step * step);
           y <= static_cast<int>(to.year()); y += static_cast<int>(step))
        keep(clampedDay(year(y) / p.startsOn.month(), static_cast<unsigned>(p.startsOn.day())));
      break;
    }
  }
  return out;
}

// Takes just the form 2024-03-05: "2024-3-5" fails on its length, and a time after the date does
// too.
std::optional<year_month_day> parseCalendarDate(std::string_view t) {
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
  // Works without checks of its own because the loop above has let through digits alone at these
  // positions.
  auto num = [&](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (t[i] - '0');
    return v;
  };
  const year_month_day d{year(num(0, 4)), month(static_cast<unsigned>(num(5, 2))),
                         day(static_cast<unsigned>(num(8, 2)))};
  // Digits in the right places can still name no day, such as 2024-02-30.
  if (!d.ok()) return std::nullopt;
  return d;
}

// Pads with zeros, so for years 0 to 9999 the text has ten characters and `parseCalendarDate`
// reads it back.
std::string calendarDateText(year_month_day d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year()),
                static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
  return buf;
}

}  // namespace app
