// Moving an agreement on by one period: short months take their last day instead of spilling
// into the next one, and whole-day steps ignore clock changes.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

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
