/*
 * Checks how schedule and visit rows are read from JSON, how a schedule is put into English, and
 * which dates the date rule gives. Schedule tests that expect a successful read lay their own
 * columns over a minimal valid row, so each names just the columns it is about. Rows that have to
 * fail are written out whole, since the minimal row would fill in the required columns. The date
 * rule runs over a shared case table, whose text dates pass through the parser and formatter that
 * the last test checks on their own.
 */
#include "app/models/job_recurrence.h"

#include <gtest/gtest.h>

#include "app/models/recurrence_date_cases.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using base::Json;

// `update` replaces a key that is already there, so a test can also move the start: a `starts_on`
// of 2027-03-22 in `extra` wins over 2027-03-05.
JobRecurrence rule(Json extra) {
  Json row = {{"id", "r1"}, {"starts_on", "2027-03-05"}};
  row.update(extra);
  return JobRecurrence::fromJson(row);
}

TEST(JobRecurrence, ARowWithOnlyIdAndStartTakesTheDefaults) {
  const JobRecurrence r = rule(Json::object());
  EXPECT_EQ(r.id, "r1");
  EXPECT_EQ(r.clientId, 0);
  EXPECT_EQ(r.title, "");
  EXPECT_EQ(r.frequency, RecurrenceFrequency::weekly);
  EXPECT_EQ(r.intervalCount, 1);
  EXPECT_TRUE(r.weekdays.empty());
  EXPECT_EQ(r.billing, RecurrenceBilling::perVisit);
  EXPECT_TRUE(r.active);
  EXPECT_TRUE(r.reminderEnabled);
  EXPECT_FALSE(r.reminderHoursBefore);
  EXPECT_FALSE(r.prepRequired);
  EXPECT_EQ(r.prepUnconfirmedAction, PrepUnconfirmedAction::flag);
  EXPECT_EQ(r.visitsCreated, 0);
  EXPECT_EQ(r.startsOn.year(), 2027);
  EXPECT_EQ(r.startsOn.day(), 5);
  // The row names no weekday, so the phrase takes the start's: 2027-03-05 is a Friday.
  EXPECT_EQ(r.describe() + ", " + r.describeEnd(), "Every week on Fri, with no end date");
}

// An unknown key gives the value the field starts with and does not throw, unlike a column of the
// wrong JSON type.
TEST(JobRecurrence, UnknownKeysFallBack) {
  const JobRecurrence r = rule(
      {{"frequency", "monthly"}, {"billing", "per-visit"}, {"prep_unconfirmed_action", "cancel"}});
  EXPECT_EQ(r.frequency, RecurrenceFrequency::weekly);
  EXPECT_EQ(r.billing, RecurrenceBilling::perVisit);
  EXPECT_EQ(r.prepUnconfirmedAction, PrepUnconfirmedAction::flag);
  EXPECT_EQ(recurrenceFrequencyFromKey(std::nullopt), RecurrenceFrequency::weekly);
  // These keys stand for values other than the fallbacks, so a lookup that found nothing would
  // fail here.
  EXPECT_EQ(recurrenceFrequencyFromKey("monthly_weekday"), RecurrenceFrequency::monthlyWeekday);
  EXPECT_EQ(recurrenceBillingLabel(recurrenceBillingFromKey("on_completion")),
            "Invoice when the series ends");
  EXPECT_EQ(prepUnconfirmedActionLabel(prepUnconfirmedActionFromKey("skip")), "Don't go");
}

// Fractions are cut off, not rounded: 7.9 gives 7. An optional date with unreadable text becomes
// none, whereas the required `starts_on` throws for the same text.
TEST(JobRecurrence, NumbersAreTruncatedAndDatesReadLeniently) {
  const JobRecurrence r = rule({{"client_id", 7.9},
                                {"weekdays", {5.2, 1, 3}},
                                {"interval_count", 2.0},
                                {"estimated_hours", 2},
                                {"ends_on", "not a date"},
                                {"generated_through", ""}});
  EXPECT_EQ(r.clientId, 7);
  // Reading keeps the row's order of weekdays. The outer parentheses stop the macro from splitting
  // its arguments at the commas inside the braces.
  EXPECT_EQ(r.weekdays, (std::vector<std::int64_t>{5, 1, 3}));
  EXPECT_EQ(r.intervalCount, 2);
  EXPECT_EQ(r.estimatedHours, 2.0);
  EXPECT_FALSE(r.endsOn);
  EXPECT_FALSE(r.generatedThrough);
  // Even a number in an optional date column reads as none, though a number in `title` fails the
  // whole row.
  EXPECT_FALSE(rule({{"ends_on", 20270305}}).endsOn);
}

// Each row breaks one rule, so a failure points at one check. The `weekdays` pair shows that both
// the column and its elements are checked: a text is refused, and so is an array holding a text.
// The last row is not an object at all.
TEST(JobRecurrence, AMissingOrWronglyTypedColumnFailsTheConversion) {
  const std::vector<Json> rows = {
      {{"starts_on", "2027-03-05"}},
      {{"id", "r1"}},
      {{"id", "r1"}, {"starts_on", "March 5"}},
      {{"id", 4}, {"starts_on", "2027-03-05"}},
      {{"id", "r1"}, {"starts_on", "2027-03-05"}, {"title", 3}},
      {{"id", "r1"}, {"starts_on", "2027-03-05"}, {"weekdays", "1,2"}},
      {{"id", "r1"}, {"starts_on", "2027-03-05"}, {"weekdays", {"1"}}},
      {{"id", "r1"}, {"starts_on", "2027-03-05"}, {"active", "yes"}},
      {{"id", "r1"}, {"starts_on", "2027-03-05"}, {"interval_count", "2"}},
      Json::array(),
  };
  for (const auto& row : rows)
    EXPECT_THROW(JobRecurrence::fromJson(row), base::JsonTypeError) << row.dump();
}

TEST(JobRecurrence, DescribesThePatternAndItsEnd) {
  // Some phrases hold formatted dates such as "Mar 5, 2027", so the locale is set before the first
  // one is built.
  intl::setDateLocale("en");
  struct Case {
    Json row;
    std::string phrase;
  };
  // Weekdays are listed in week order whatever the row's order, and 7 reads as Sunday without
  // being merged with 0. Without `month_day` the start's day counts, here the 22nd. 11, 12 and 13
  // take "th" although 22 and 23 take "nd" and "rd". A `month_week` of 6 reads as the first, a
  // missing `month_weekday` as Monday and not as the start's Friday, and a visit limit wins over
  // an end date.
  const std::vector<Case> cases = {
      {{{"frequency", "daily"}}, "Every day, with no end date"},
      {{{"frequency", "daily"}, {"interval_count", 3}}, "Every 3 days, with no end date"},
      {{{"weekdays", {5, 1, 3}}, {"interval_count", 2}, {"ends_on", "2027-03-05"}},
       "Every 2 weeks on Mon, Wed, Fri, until Mar 5, 2027"},
      {{{"weekdays", {0, 7}}, {"occurrence_limit", 1}}, "Every week on Sun, Sun, for 1 visits"},
      {{{"frequency", "monthly_day"}, {"starts_on", "2027-03-22"}},
       "Every month on the 22nd, with no end date"},
      {{{"frequency", "monthly_day"}, {"month_day", 11}},
       "Every month on the 11th, with no end date"},
      {{{"frequency", "monthly_day"}, {"month_day", 12}},
       "Every month on the 12th, with no end date"},
      {{{"frequency", "monthly_day"}, {"month_day", 13}},
       "Every month on the 13th, with no end date"},
      {{{"frequency", "monthly_day"}, {"month_day", 31}, {"interval_count", 2}},
       "Every 2 months on the 31st, with no end date"},
      {{{"frequency", "monthly_day"}, {"month_day", 23}},
       "Every month on the 23rd, with no end date"},
      {{{"frequency", "monthly_weekday"},
        {"month_week", -1},
        {"month_weekday", 5},
        {"interval_count", 3}},
       "Every 3 months on the last Friday, with no end date"},
      {{{"frequency", "monthly_weekday"}, {"month_week", 6}, {"month_weekday", 2}},
       "Every month on the first Tuesday, with no end date"},
      {{{"frequency", "monthly_weekday"}, {"month_week", 2}},
       "Every month on the second Monday, with no end date"},
      {{{"frequency", "yearly"}, {"occurrence_limit", 4}, {"ends_on", "2030-01-01"}},
       "Every year on Mar 5, for 4 visits"},
      {{{"ends_on", ""}}, "Every week on Fri, with no end date"},
  };
  for (const auto& c : cases) {
    const JobRecurrence r = rule(c.row);
    EXPECT_EQ(r.describe() + ", " + r.describeEnd(), c.phrase) << c.row.dump();
  }
}

TEST(RecurrenceVisit, IsLockedOnceSignedOrInvoiced) {
  // Being invoiced locks the visit without any signature, and an unreadable scheduled date does
  // not fail the row.
  const RecurrenceVisit invoiced = RecurrenceVisit::fromJson({{"id", 3},
                                                              {"title", "Mow"},
                                                              {"visit_number", 2.0},
                                                              {"is_invoiced", true},
                                                              {"scheduled_date", "nope"}});
  EXPECT_TRUE(invoiced.isLocked());
  EXPECT_EQ(invoiced.visitNumber, 2);
  EXPECT_FALSE(invoiced.scheduledDate);
  const RecurrenceVisit open = RecurrenceVisit::fromJson({{"status", "scheduled"}});
  EXPECT_FALSE(open.isLocked());
  EXPECT_EQ(open.visitNumber, 0);
  EXPECT_TRUE(
      RecurrenceVisit::fromJson({{"completion_signed_at", "2027-03-05T10:00:00Z"}}).isLocked());
  // `id` and `title` have no field in the struct, yet a wrong type in either still fails the read.
  EXPECT_THROW(RecurrenceVisit::fromJson({{"id", "3"}}), base::JsonTypeError);
  EXPECT_THROW(RecurrenceVisit::fromJson({{"title", 3}}), base::JsonTypeError);
}

// The dates in the case table must parse, since the results are dereferenced unchecked. A misspelt
// frequency there would not be reported as such: it would run as weekly.
TEST(RecurrenceDates, GiveEachCasesDates) {
  for (const auto& c : testing::recurrenceDateCases()) {
    RecurrencePattern p{.frequency = recurrenceFrequencyFromKey(c.frequency),
                        .interval = c.interval,
                        .weekdays = c.weekdays,
                        .monthDay = c.monthDay,
                        .monthWeek = c.monthWeek,
                        .monthWeekday = c.monthWeekday,
                        .startsOn = *parseCalendarDate(c.startsOn)};
    std::vector<std::string> got;
    for (auto d : recurrenceDates(p, *parseCalendarDate(c.from), *parseCalendarDate(c.to)))
      got.push_back(calendarDateText(d));
    EXPECT_EQ(got, c.dates) << c.name;
  }
}

// A year below 1000 keeps its leading zero both ways. 2027-02-30 has the right shape but is
// refused because February has no such day.
TEST(RecurrenceDates, CalendarDateTextIsStrict) {
  EXPECT_EQ(calendarDateText(*parseCalendarDate("0999-01-02")), "0999-01-02");
  for (const char* bad : {"2027-02-30", "2027-3-05", "2027-03-05T00:00", "", "abcd-ef-gh"})
    EXPECT_FALSE(parseCalendarDate(bad)) << bad;
}

}  // namespace
}  // namespace app
