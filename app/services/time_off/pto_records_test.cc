// Time-off records and their arithmetic: row defaults, saves, labels, days and costs of ranges,
// years of service, the sentences and readable errors.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/services/scheduling/technician_leave_index.h"
#include "app/services/time_off/pto_math.h"
#include "app/services/time_off/pto_records.h"
#include "base/testing/scoped_time_zone.h"

namespace app {
namespace {

using base::DateTime;
using base::Json;

// Pins the fallbacks of fromRow through a row that holds just id, leave_type and name. The two
// labels at the end show that the default method and year-end action also have wording.
TEST(PtoRecords, APolicyRowWithOnlyItsKeyTakesTheDefaults) {
  const PtoPolicy p = PtoPolicy::fromRow({{"id", 3}, {"leave_type", "vacation"}, {"name", "Vac"}});
  EXPECT_EQ(p.id, 3);
  EXPECT_TRUE(p.isActive);
  EXPECT_TRUE(p.requiresApproval);
  EXPECT_EQ(p.hoursPerDay, 8);
  EXPECT_EQ(p.accrualMethod, "none");
  EXPECT_EQ(p.minNoticeDays, 0);
  EXPECT_FALSE(p.requiresProof);
  EXPECT_TRUE(p.tracksBalance);
  EXPECT_EQ(p.excessAction, "stop");
  EXPECT_EQ(p.yearEndAction, "keep");
  EXPECT_EQ(p.fiscalYearStartMonth, 1);
  EXPECT_EQ(p.annualOnDay, 1);
  EXPECT_TRUE(p.serviceBands.empty());
  EXPECT_EQ(p.accrualLabel(), "No automatic accrual");
  EXPECT_EQ(p.yearEndLabel(), "Keep the balance");
}

TEST(PtoRecords, WronglyShapedRowsFailTheRead) {
  // One fault per row: no id, an id as text, hours as text, and a number where a boolean belongs.
  // None is converted; each must throw.
  const Json rows[] = {
      {{"leave_type", "sick"}},
      {{"id", "7"}, {"leave_type", "sick"}},
      {{"id", 7}, {"leave_type", "sick"}, {"hours_per_day", "8"}},
      {{"id", 7}, {"leave_type", "sick"}, {"is_active", 1}},
  };
  for (const auto& row : rows) EXPECT_THROW(PtoPolicy::fromRow(row), std::runtime_error) << row;
  // The end date is valid here, so the throw comes from "soon" alone.
  EXPECT_THROW(PtoRequest::fromRow({{"id", 1}, {"starts_on", "soon"}, {"ends_on", "2026-03-02"}}),
               std::runtime_error);
  // used_ytd is not kept in PtoBalance, yet a text in it must still fail the read. This guards the
  // calls in fromRow whose results are dropped.
  EXPECT_THROW(PtoBalance::fromRow({{"user_id", "u"}, {"hours", 4}, {"used_ytd", "x"}}),
               std::runtime_error);
}

// Starts from a policy that has yearly_weeks but accrues per month, the state left behind when
// someone switches the method.
TEST(PtoRecords, ToUpdateFillsTheYearlyMonthAndDropsStaleWeeks) {
  PtoPolicy p = PtoPolicy::fromRow({{"id", 1}, {"leave_type", "vacation"}, {"name", "V"},
                                    {"fiscal_year_start_month", 4}, {"accrual_method", "per_month"},
                                    {"yearly_weeks", 2}});
  Json update = p.toUpdate();
  // The row has no annual_on_month, so the 4 is taken from fiscal_year_start_month.
  EXPECT_EQ(update["annual_on_month"], 4);
  EXPECT_TRUE(update["yearly_weeks"].is_null());
  // The columns that say which policy this is stay out of the update. The size check below makes
  // an added or dropped column show up here.
  EXPECT_FALSE(update.contains("leave_type"));
  EXPECT_FALSE(update.contains("organization_id"));
  EXPECT_EQ(update.size(), 22u);
  // With the method switched, the same object writes its 2 weeks, which proves the earlier null
  // did not erase the stored value.
  p.accrualMethod = "yearly_weeks";
  EXPECT_EQ(p.toUpdate()["yearly_weeks"], 2.0);
}

// Covers the built-in label of a kind first, then the stored policy name that overrides it.
TEST(PtoRecords, LeaveLabels) {
  EXPECT_EQ(ptoLeaveLabel("leave_ride_along"), "Leave ride along");
  EXPECT_EQ(ptoLeaveLabel("maternity"), "Maternity");
  EXPECT_EQ(ptoLeaveLabel("jury"), "Jury duty");
  EXPECT_EQ(ptoLeaveLabel(""), "");
  PtoPolicy sick = PtoPolicy::fromRow({{"id", 1}, {"leave_type", "sick"}, {"name", "Sick and family"}});
  EXPECT_EQ(ptoLeaveLabel("sick"), "Sick");
  EXPECT_EQ(ptoLeaveLabelFor("sick", {sick}), "Sick and family");
  // A name of spaces counts as no name, so the label falls back to the built-in "Sick"; the padded
  // name further down is kept, spaces included.
  sick.name = "   ";
  EXPECT_EQ(ptoLeaveLabelFor("sick", {sick}), "Sick");
  sick.name = " Sick days ";
  EXPECT_EQ(ptoLeaveLabelFor("sick", {sick}), " Sick days ");
}

TEST(PtoRecords, RequestDaysStatusesAndProof) {
  // Must come before the requests are built, since their dates become local midnights in the zone
  // in force.
  base::testing::ScopedTimeZone zone("America/New_York");
  // The status defaults to approved, and proof_url is two spaces, so hasProof has a value that is
  // present but blank.
  auto request = [](const char* from, const char* to, const char* status = "approved") {
    return PtoRequest::fromRow({{"id", 1}, {"user_id", "u"}, {"leave_type", "vacation"},
                                {"starts_on", from}, {"ends_on", to}, {"status", status},
                                {"proof_url", "  "}});
  };
  EXPECT_EQ(request("2026-03-02", "2026-03-04").days().size(), 3u);
  EXPECT_EQ(request("2026-03-02", "2026-03-02").days().size(), 1u);
  // A reversed range gives no days and must end at once instead of looping.
  EXPECT_TRUE(request("2026-03-04", "2026-03-02").days().empty());
  // 8 March 2026 is 23 hours long in New York; each date still comes once, at midnight.
  const auto days = request("2026-03-07", "2026-03-10").days();
  ASSERT_EQ(days.size(), 4u);
  // Day numbers 7 to 10 in order show that no date is skipped or repeated; hour 0 shows that the
  // step over the short day did not drift to 23:00 or 01:00.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(days[i].day(), 7 + i);
    EXPECT_EQ(days[i].hour(), 0);
  }
  EXPECT_FALSE(request("2026-03-02", "2026-03-02").hasProof());
  // A status the app does not know is passed through as its own label and counts neither as
  // approved nor as pending.
  const PtoRequest held = request("2026-03-02", "2026-03-02", "on_hold");
  EXPECT_EQ(held.statusLabel(), "on_hold");
  EXPECT_FALSE(held.isApproved());
  EXPECT_FALSE(held.isPending());
  EXPECT_EQ(request("2026-03-02", "2026-03-02", "auto_approved").statusLabel(),
            "Approved automatically");
}

TEST(PtoRecords, TheLeaveIndexTakesApprovedLeaveOfTechniciansOnly) {
  auto request = [](std::int64_t id, const char* user, const char* kind, const char* status) {
    return PtoRequest::fromRow({{"id", id}, {"user_id", user}, {"leave_type", kind},
                                {"starts_on", "2026-03-02"}, {"ends_on", "2026-03-04"},
                                {"status", status}});
  };
  // Three of the six should remain: 1, 2 and 5. Request 3 is pending, 6 is cancelled, and 4
  // belongs to a user who has no technician id.
  const std::vector<PtoRequest> requests = {
      request(1, "sam", "vacation", "approved"),   request(2, "kim", "sick", "auto_approved"),
      request(3, "sam", "personal", "pending"),    request(4, "office", "vacation", "approved"),
      request(5, "ann", "leave_ride_along", "approved"), request(6, "kim", "sick", "cancelled")};
  // The first map gives names by technician id, the second technician ids by user. Ann has id 12
  // but no entry among the names, so her leave appears as "Technician".
  const auto index = TechnicianLeaveIndex::fromApproved(
      requests, {{10, "Sam"}, {11, "Kim"}}, {{"sam", 10}, {"kim", 11}, {"ann", 12}});
  ASSERT_EQ(index.leaves().size(), 3u);
  EXPECT_EQ(index.leaves()[0].technicianName, "Sam");
  EXPECT_EQ(index.leaves()[2].technicianName, "Technician");
  EXPECT_EQ(index.leaves()[2].badge(), "Off \u00b7 Leave ride along");
  // Half past eleven at night on a middle day: the check must go by date, not by distance from a
  // midnight.
  const DateTime tuesday = DateTime::local(2026, 3, 3, 23, 30);
  EXPECT_TRUE(index.isOff(10, tuesday));
  // The leave ends on 4 March with that day included, so the 5th is the first day back.
  EXPECT_FALSE(index.isOff(10, DateTime::local(2026, 3, 5)));
  EXPECT_FALSE(index.isOff(std::nullopt, tuesday));
  // All three people are off that day, but one of them is sick; Kim's cancelled sick request must
  // not add a second entry.
  ASSERT_EQ(index.sickOn(tuesday).size(), 1u);
  EXPECT_EQ(index.sickOn(tuesday)[0].shortBadge(), "Sick");
  EXPECT_EQ(index.sickOn(tuesday)[0].badge(), "Off \u00b7 Sick");
}

TEST(PtoMath, RangesCountCalendarWeekdays) {
  // Berlin changes its clocks on 29 March and 25 October 2026, and the last two cost cases each
  // span one of those Sundays.
  base::testing::ScopedTimeZone zone("Europe/Berlin");
  // The first two cases put the clock time of the day outside the range while its date is inside;
  // the next two miss by a minute on either side. The last range is reversed and covers nothing.
  struct Case {
    DateTime from, to, day;
    bool covers;
  } cover[] = {
      {DateTime::local(2026, 3, 2, 23), DateTime::local(2026, 3, 4, 1), DateTime::local(2026, 3, 2, 0), true},
      {DateTime::local(2026, 3, 2, 9), DateTime::local(2026, 3, 4, 0), DateTime::local(2026, 3, 4, 23, 59), true},
      {DateTime::local(2026, 3, 2), DateTime::local(2026, 3, 4), DateTime::local(2026, 3, 1, 23, 59), false},
      {DateTime::local(2026, 3, 2), DateTime::local(2026, 3, 4), DateTime::local(2026, 3, 5, 0, 1), false},
      {DateTime::local(2026, 3, 4), DateTime::local(2026, 3, 2), DateTime::local(2026, 3, 3), false},
  };
  for (const auto& c : cover) EXPECT_EQ(PtoMath::coversDay(c.from, c.to, c.day), c.covers);
  // Expected hours are weekdays times the default 8. Thursday 26 to Tuesday 31 March has four
  // weekdays, so 32, even though one of its days has 23 hours.
  struct Cost {
    DateTime from, to;
    double hours;
  } costs[] = {
      {DateTime::local(2026, 12, 18), DateTime::local(2026, 12, 21), 16},  // Friday to Monday
      {DateTime::local(2026, 12, 19), DateTime::local(2026, 12, 20), 0},   // the weekend
      {DateTime::local(2026, 12, 16), DateTime::local(2026, 12, 16), 8},   // a Wednesday
      {DateTime::local(2026, 12, 21), DateTime::local(2026, 12, 18), 0},   // backwards
      // Across the change to summer time (29 March 2026): Thursday to Tuesday.
      {DateTime::local(2026, 3, 26), DateTime::local(2026, 3, 31), 32},
      {DateTime::local(2026, 10, 23), DateTime::local(2026, 10, 26), 16},
  };
  for (const auto& c : costs)
    EXPECT_EQ(PtoMath::hoursForRange(c.from, c.to), c.hours) << c.from.toIso8601String();
  // The same Friday to Monday with 10-hour days: two weekdays, 20 hours.
  EXPECT_EQ(PtoMath::hoursForRange(DateTime::local(2026, 12, 18), DateTime::local(2026, 12, 21), 10), 20);
}

TEST(PtoMath, YearsOfService) {
  // Each hire date is tried around its anniversary: the day before gives one year less, the day
  // itself counts. A date before the hire gives 0, not a negative number.
  struct Case {
    DateTime hired, asOf;
    int years;
  } cases[] = {
      {DateTime::local(2020, 6, 15), DateTime::local(2021, 6, 14), 0},
      {DateTime::local(2020, 6, 15), DateTime::local(2021, 6, 15), 1},
      {DateTime::local(2020, 6, 15), DateTime::local(2019, 1, 1), 0},
      {DateTime::local(2020, 2, 29), DateTime::local(2021, 2, 28), 0},
      {DateTime::local(2020, 2, 29), DateTime::local(2021, 3, 1), 1},
      {DateTime::local(2020, 2, 29), DateTime::local(2024, 2, 29), 4},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ptoServiceYears(c.hired, c.asOf), c.years) << c.asOf.toIso8601String();
}

TEST(PtoMath, Sentences) {
  // Adds the identifying columns, so each case names just the columns its sentence depends on.
  auto policy = [](Json row) {
    row["id"] = 1;
    row["leave_type"] = "vacation";
    row["name"] = "Vacation";
    return PtoPolicy::fromRow(row);
  };
  // The values follow the field order of PtoServiceBand: kind, first year, last year, hours
  // earned, per hours worked, yearly hours. This band earns 1 * 2080 / 40 = 52 a year, the next
  // 1.5 * 2080 / 30 = 104.
  const PtoServiceBand early{"vacation", 0, 4, 1, 40, std::nullopt};
  const PtoServiceBand late{"vacation", 5, std::nullopt, 1.5, 30, std::nullopt};
  // No bands come from the row, so this policy gets the general wording until copyWith adds some.
  // The case with late before early shows that the first band is described, not the one with the
  // lowest years.
  PtoPolicy banded = policy({{"accrual_method", "service_years"}});
  // Zero weeks, zero hours a day and zero hours worked are included to show that the sentences
  // print 0 instead of a failed division.
  const std::pair<std::string, std::string> cases[] = {
      {ptoWeeksSentence(2, 8), "2 weeks is 80 hours a year, about 6.7 hours each month."},
      {ptoWeeksSentence(1.5, 8), "1.5 weeks is 60 hours a year, about 5 hours each month."},
      {ptoWeeksSentence(0, 8), "0 weeks is 0 hours a year, about 0 hours each month."},
      {ptoWeeksSentence(2, 0), "2 weeks is 0 hours a year, about 0 hours each month."},
      {ptoBandSentence(early),
       "Years 0\u20134 earn 1.0 hours per 40.0 hours worked, about 52 hours a year at 2,080 hours."},
      {ptoBandSentence(late),
       "Year 5 and after earn 1.5 hours per 30.0 hours worked, about 104 hours a year at 2,080 "
       "hours."},
      {ptoBandSentence({"v", 0, std::nullopt, 1, 0, std::nullopt}),
       "Year 0 and after earn 1.0 hours per 0.0 hours worked, about 0 hours a year at 2,080 hours."},
      {policy({{"accrual_method", "per_hour_worked"}, {"hours_per_hour_worked", 0.0385}}).accrualLabel(),
       "0.0385 hours per hour worked"},
      {policy({{"accrual_method", "per_hour_worked"}}).accrualLabel(), "0.0000 hours per hour worked"},
      {policy({{"accrual_method", "front_load"}, {"yearly_allowance_hours", 40},
               {"fiscal_year_start_month", 7}}).accrualLabel(),
       "40 hours at the start of the fiscal year (July)"},
      {policy({{"accrual_method", "per_pay_period"}, {"hours_per_period", 4},
               {"pay_period", "biweekly"}}).accrualLabel(), "4 hours biweekly"},
      {policy({{"accrual_method", "per_pay_period"}, {"hours_per_period", 4}}).accrualLabel(),
       "4 hours per period"},
      {policy({{"accrual_method", "per_month"}, {"hours_per_period", 6.67}}).accrualLabel(),
       "6.7 hours each month"},
      {banded.accrualLabel(), "By years of service, from hours on the time card"},
      {banded.copyWith(std::nullopt, std::vector{late, early}).accrualLabel(), ptoBandSentence(late)},
      {policy({{"accrual_method", "yearly_weeks"}, {"yearly_weeks", 2}}).accrualLabel(),
       ptoWeeksSentence(2, 8)},
      {policy({{"year_end_action", "rollover"}, {"carryover_hours", 80}}).yearEndLabel(),
       "Roll over 80 hours"},
      {policy({{"year_end_action", "rollover"}}).yearEndLabel(), "Roll over the full balance"},
      {policy({{"year_end_action", "payout"}}).yearEndLabel(), "Pay out unused hours"},
      {policy({{"year_end_action", "forfeit"}}).yearEndLabel(), "Drop unused hours"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

// Hours are written as every fixed-decimal text of the app: halves away from zero on the decimal
// value, never the binary value's rounding to even (6.25 is exact in binary and went to 6.2).
TEST(PtoMath, HourTextsRoundHalvesAwayFromZero) {
  // Reaches the four-decimal rounding through the label, as the helper behind ptoHours stops at
  // one decimal.
  auto perHourWorked = [](double hours) {
    return PtoPolicy::fromRow({{"id", 1}, {"leave_type", "vacation"}, {"name", "Vacation"},
                               {"accrual_method", "per_hour_worked"},
                               {"hours_per_hour_worked", hours}})
        .accrualLabel();
  };
  // 6.25 and 1.25 are exact ties in binary, while 0.15 and 0.35 are stored slightly below the tie
  // and would round down if the binary value were used. 6.96 gives "7.0", not "7", because
  // wholeness is tested before rounding.
  const std::pair<std::string, std::string> cases[] = {
      {ptoHours(6.25), "6.3"},
      {ptoHours(-6.25), "-6.3"},
      {ptoHours(1.25), "1.3"},
      {ptoHours(0.15), "0.2"},
      {ptoHours(0.35), "0.4"},
      {ptoHours(6.96), "7.0"},
      {ptoHours(6.24), "6.2"},
      {ptoHours(40), "40"},
      {ptoHours(std::nullopt), "0"},
      {ptoWeeksSentence(1.25, 8), "1.3 weeks is 50 hours a year, about 4.2 hours each month."},
      {perHourWorked(0.03845), "0.0385 hours per hour worked"},
      {perHourWorked(0.00015), "0.0002 hours per hour worked"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

TEST(PtoMath, ErrorMessagesAndKindKeys) {
  // The second case has a line break and a comma inside the message, so the capture may stop
  // neither at a line end nor at the first comma. The last two have no backend shape and get
  // prefix removal or trimming.
  const std::pair<std::string, std::string> errors[] = {
      {"PostgrestException(message: Not enough hours in the bank, code: P0001, details: null)",
       "Not enough hours in the bank"},
      {"PostgrestException(message: first line\nsecond, line, code: P0001)", "first line\nsecond, line"},
      {"Exception: Not in an organization", "Not in an organization"},
      {"  something else broke \n", "something else broke"},
  };
  for (const auto& [text, want] : errors) EXPECT_EQ(ptoErrorMessage(text), want);
  // Takes the exception_ptr overload, so it also covers the text that base::describeError makes of
  // a runtime_error.
  EXPECT_EQ(friendlyPtoError(std::make_exception_ptr(std::runtime_error("Not in an organization"))),
            "Not in an organization");

  // Shows a run of other characters becoming one underscore, a prefix where the key would start
  // with a digit, and an empty key when no letter or digit is left.
  const std::pair<std::string, std::string> slugs[] = {
      {"Ride-along training", "ride_along_training"},
      {"2024 bonus day", "leave_2024_bonus_day"},
      {"-----", ""},
      {"  Sick  ", "sick"},
      // Cut at 32 on an underscore: the underscore goes as well.
      {"abcdefghij abcdefghij abcdefghi x", "abcdefghij_abcdefghij_abcdefghi"},
  };
  // The failing name is printed, as two keys alone would not tell which input went wrong.
  for (const auto& [name, want] : slugs) EXPECT_EQ(ptoLeaveSlug(name), want) << name;
}

}  // namespace
}  // namespace app
