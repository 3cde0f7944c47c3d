// Moving an agreement on by one period: short months take their last day instead of spilling
// into the next one, and whole-day steps ignore clock changes.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/services/agreements/service_agreement_service.h"

namespace app {
namespace {

using namespace std::chrono;

TEST(ServiceAgreementAdvanceTest, OnePeriodOn) {
  struct Case {
    const char* name;
    year_month_day from;
    std::string frequency;
    year_month_day next;
  };
  const Case cases[] = {
      {"monthly from the 31st into February", 2027y / January / 31, "monthly", 2027y / February / 28},
      {"monthly into a leap February", 2028y / January / 31, "monthly", 2028y / February / 29},
      {"the day comes back after a short month", 2027y / February / 28, "monthly", 2027y / March / 28},
      {"monthly across the year end", 2026y / December / 15, "monthly", 2027y / January / 15},
      {"quarterly into a 30-day month", 2026y / August / 31, "quarterly", 2026y / November / 30},
      {"quarterly across the year end", 2026y / November / 30, "quarterly", 2027y / February / 28},
      {"annual from a leap day", 2028y / February / 29, "annual", 2029y / February / 28},
      {"annual", 2026y / June / 1, "annual", 2027y / June / 1},
      // Clocks go forward on 2027-03-28 in Europe and 2027-03-14 in the US.
      {"weekly across a clock change", 2027y / March / 27, "weekly", 2027y / April / 3},
      {"weekly across the US change", 2027y / March / 13, "weekly", 2027y / March / 20},
      {"every two weeks", 2027y / October / 23, "biweekly", 2027y / November / 6},
      {"an unknown key is monthly", 2027y / January / 31, "daily", 2027y / February / 28},
      {"no key is monthly", 2027y / April / 30, "", 2027y / May / 30},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ServiceAgreementService::_advanceDate(c.from, c.frequency), c.next) << c.name;
  }
}

// Each date from the one before, with the first date the rhythm counts from: a month's last day
// taken for a shorter month gives the first date's day back where the month has it.
TEST(ServiceAgreementAdvanceTest, DueDatesKeepTheFirstDatesDay) {
  struct Case {
    const char* name;
    std::string frequency;
    std::vector<year_month_day> dates;  // the first date, then each next one
  };
  const Case cases[] = {
      {"the 31st", "monthly",
       {2027y / January / 31, 2027y / February / 28, 2027y / March / 31, 2027y / April / 30,
        2027y / May / 31}},
      {"the 31st in a leap year", "monthly",
       {2028y / January / 31, 2028y / February / 29, 2028y / March / 31}},
      {"the 30th", "monthly",
       {2027y / January / 30, 2027y / February / 28, 2027y / March / 30, 2027y / April / 30}},
      {"the 29th", "monthly",
       {2027y / January / 29, 2027y / February / 28, 2027y / March / 29}},
      {"the 29th in a leap year", "monthly",
       {2028y / January / 29, 2028y / February / 29, 2028y / March / 29}},
      {"the 28th stays", "monthly",
       {2027y / January / 28, 2027y / February / 28, 2027y / March / 28}},
      {"quarterly on the 31st, two short months in a row", "quarterly",
       {2027y / March / 31, 2027y / June / 30, 2027y / September / 30, 2027y / December / 31,
        2028y / March / 31}},
      {"quarterly across the year end", "quarterly",
       {2026y / August / 31, 2026y / November / 30, 2027y / February / 28, 2027y / May / 31}},
      {"annual from a leap day", "annual",
       {2028y / February / 29, 2029y / February / 28, 2030y / February / 28,
        2031y / February / 28, 2032y / February / 29}},
      {"an unknown key is monthly", "daily",
       {2027y / January / 31, 2027y / February / 28, 2027y / March / 31}},
      {"weekly is counted in days", "weekly",
       {2027y / January / 31, 2027y / February / 7, 2027y / February / 14}},
  };
  for (const Case& c : cases) {
    const year_month_day first = c.dates.front();
    for (std::size_t i = 1; i < c.dates.size(); ++i)
      EXPECT_EQ(ServiceAgreementService::_advanceDate(c.dates[i - 1], c.frequency, first),
                c.dates[i])
          << c.name << ", date " << i;
  }
  // A date that is not on the first date's rhythm (moved by hand) counts from itself.
  EXPECT_EQ(ServiceAgreementService::_advanceDate(2027y / February / 15, "monthly",
                                                  2027y / January / 31),
            2027y / March / 15);
}

TEST(ServiceAgreementAdvanceTest, WeeklyKeepsTheWeekday) {
  const year_month_day from = 2027y / March / 27;
  const year_month_day next = ServiceAgreementService::_advanceDate(from, "weekly");
  EXPECT_EQ(weekday{sys_days{next}}, weekday{sys_days{from}});
}

TEST(ServiceAgreementAdvanceTest, StoredDates) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {{"2025-04-01", true},  {"2025-02-30", false}, {"2025-4-1x", false},
                        {"soon", false},       {"", false},           {"2028-02-29", true}};
  for (const Case& c : cases) {
    const auto parsed = ServiceAgreementService::parseDate(base::Json(c.text));
    EXPECT_EQ(parsed.has_value(), c.valid) << c.text;
    if (parsed) EXPECT_EQ(ServiceAgreementService::dateText(*parsed), c.text);
  }
  EXPECT_FALSE(ServiceAgreementService::parseDate(base::Json()));
}

}  // namespace
}  // namespace app
