// Schedules with the dates they must give, read by the date rule's test and by the backend test
// of `recurrence_dates`, so the app's rule and the backend's cannot drift apart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app::testing {

// One schedule, the window asked about and the dates expected from it. The table fills it by
// designated initializers, which C++20 accepts only in declaration order, so moving a member
// breaks the cases that name it.
struct RecurrenceDateCase {
  std::string name;
  // Selects which of the fields below matter: the table sets weekdays for "weekly", monthDay for
  // "monthly_day", and monthWeek with monthWeekday for "monthly_weekday".
  std::string frequency;
  // Steps are counted from startsOn, not from the window: every 3 days from 1 March gives 1, 4, 7
  // and 10, so a window from the 5th to the 12th holds the 7th and 10th.
  std::int64_t interval = 1;
  // 1 is Monday, and both 0 and 7 are Sunday, so {0, 7} must give each Sunday once. Order does not
  // matter: {4, 1} still yields Monday first. Empty means the weekday of startsOn.
  std::vector<std::int64_t> weekdays;
  // A monthDay past the month's end falls on its last day, and later months return to the wanted
  // day: 31 gives 28 February, then 31 March. A monthWeek of -1 is the last one, and 5 falls back
  // to the last where there is no fifth: February 2027 has four Mondays, so the 22nd.
  std::optional<std::int64_t> monthDay, monthWeek, monthWeekday;
  // Both ends of the window count, and a window that opens before startsOn gives nothing earlier
  // than startsOn.
  std::string startsOn, from, to;
  // The full expected list, ascending. For every 2 weeks from Wednesday 3 March, Monday the 1st is
  // before the start and the week of the 8th is skipped, which leaves 4, 15 and 18 March.
  std::vector<std::string> dates;
};

inline const std::vector<RecurrenceDateCase>& recurrenceDateCases() {
  // Built on the first call and shared by every file that includes this header, so the reference
  // stays good while tests run and does not depend on start-up order between files.
  static const std::vector<RecurrenceDateCase> cases = {
      {.name = "weekly Mon and Thu",
       .frequency = "weekly", .weekdays = {4, 1},
       .startsOn = "2027-03-01", .from = "2027-03-01", .to = "2027-03-14",
       .dates = {"2027-03-01", "2027-03-04", "2027-03-08", "2027-03-11"}},
      {.name = "every 2 weeks, counted from the start's week",
       .frequency = "weekly", .interval = 2, .weekdays = {1, 4},
       .startsOn = "2027-03-03", .from = "2027-03-03", .to = "2027-03-21",
       .dates = {"2027-03-04", "2027-03-15", "2027-03-18"}},
      {.name = "weekly without weekdays keeps the start's",
       .frequency = "weekly",
       .startsOn = "2027-03-03", .from = "2027-03-01", .to = "2027-03-17",
       .dates = {"2027-03-03", "2027-03-10", "2027-03-17"}},
      {.name = "weekday 7 is Sunday",
       .frequency = "weekly", .weekdays = {0, 7},
       .startsOn = "2027-03-01", .from = "2027-03-01", .to = "2027-03-14",
       .dates = {"2027-03-07", "2027-03-14"}},
      {.name = "every 3 days from a later window",
       .frequency = "daily", .interval = 3,
       .startsOn = "2027-03-01", .from = "2027-03-05", .to = "2027-03-12",
       .dates = {"2027-03-07", "2027-03-10"}},
      {.name = "daily over a daylight-saving change",
       .frequency = "daily",
       .startsOn = "2027-03-13", .from = "2027-03-13", .to = "2027-03-15",
       .dates = {"2027-03-13", "2027-03-14", "2027-03-15"}},
      {.name = "day 31 in short months and 28 February",
       .frequency = "monthly_day", .monthDay = 31,
       .startsOn = "2027-01-31", .from = "2027-01-31", .to = "2027-05-31",
       .dates = {"2027-01-31", "2027-02-28", "2027-03-31", "2027-04-30", "2027-05-31"}},
      {.name = "day 31 and 29 February of a leap year",
       .frequency = "monthly_day", .monthDay = 31,
       .startsOn = "2028-01-31", .from = "2028-01-01", .to = "2028-03-31",
       .dates = {"2028-01-31", "2028-02-29", "2028-03-31"}},
      {.name = "monthly without a day keeps the start's, not before the start",
       .frequency = "monthly_day",
       .startsOn = "2027-01-22", .from = "2027-01-01", .to = "2027-03-22",
       .dates = {"2027-01-22", "2027-02-22", "2027-03-22"}},
      {.name = "a day before the start's in its month waits for the next month",
       .frequency = "monthly_day", .monthDay = 5,
       .startsOn = "2027-01-20", .from = "2027-01-20", .to = "2027-03-31",
       .dates = {"2027-02-05", "2027-03-05"}},
      {.name = "the last Friday",
       .frequency = "monthly_weekday", .monthWeek = -1, .monthWeekday = 5,
       .startsOn = "2027-01-01", .from = "2027-01-01", .to = "2027-04-30",
       .dates = {"2027-01-29", "2027-02-26", "2027-03-26", "2027-04-30"}},
      {.name = "a fifth Monday that a month lacks is its last",
       .frequency = "monthly_weekday", .monthWeek = 5, .monthWeekday = 1,
       .startsOn = "2027-01-01", .from = "2027-01-01", .to = "2027-03-31",
       .dates = {"2027-01-25", "2027-02-22", "2027-03-29"}},
      {.name = "every 3 months on the second Tuesday",
       .frequency = "monthly_weekday", .interval = 3, .monthWeek = 2, .monthWeekday = 2,
       .startsOn = "2027-01-15", .from = "2027-01-15", .to = "2027-12-31",
       .dates = {"2027-04-13", "2027-07-13", "2027-10-12"}},
      {.name = "29 February yearly falls on the 28th in other years",
       .frequency = "yearly",
       .startsOn = "2028-02-29", .from = "2028-02-29", .to = "2033-03-01",
       .dates = {"2028-02-29", "2029-02-28", "2030-02-28", "2031-02-28", "2032-02-29",
                 "2033-02-28"}},
      {.name = "every 2 years from a later window",
       .frequency = "yearly", .interval = 2,
       .startsOn = "2027-03-05", .from = "2028-01-01", .to = "2032-12-31",
       .dates = {"2029-03-05", "2031-03-05"}},
      {.name = "a window that ends before it starts",
       .frequency = "daily",
       .startsOn = "2027-03-01", .from = "2027-03-10", .to = "2027-03-09",
       .dates = {}},
      {.name = "an interval below 1 counts as 1",
       .frequency = "daily", .interval = 0,
       .startsOn = "2027-03-01", .from = "2027-03-01", .to = "2027-03-02",
       .dates = {"2027-03-01", "2027-03-02"}},
  };
  return cases;
}

}  // namespace app::testing
