/*
 * Checks the roadside rules with tables of inputs and expected results, using fixed dates so that
 * no outcome depends on when the tests run. Most rows sit on either side of a boundary, and each
 * failure prints the input or expected text that identifies its row.
 */
#include "app/roadside/roadside_rules.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using base::DateTime;

// The pairs 59 and 60 seconds, then 59 and 60 minutes, pin the exact points where the wording
// changes. The 26-hour row shows that hours keep counting past a day.
TEST(RoadsideRules, WaitingTimeInWholeMinutes) {
  const DateTime now = DateTime::utc(2026, 12, 20, 12, 0, 0);
  struct Case {
    std::optional<DateTime> created;
    const char* text;
  } cases[] = {
      {std::nullopt, ""},
      {now.subtract(std::chrono::seconds(30)), "just now"},
      {now.subtract(std::chrono::seconds(59)), "just now"},
      {now.subtract(std::chrono::seconds(60)), "1 min"},
      {now.subtract(std::chrono::minutes(59)), "59 min"},
      {now.subtract(std::chrono::minutes(60)), "1h 0m"},
      {now.subtract(std::chrono::minutes(125)), "2h 5m"},
      {now.subtract(std::chrono::minutes(60 * 26 + 1)), "26h 1m"},
      // A clock a little behind the backend's is not a negative wait.
      {now.add(std::chrono::seconds(20)), "just now"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(roadsideWaitingFor(c.created, now), c.text) << c.text;
}

// A lone "2015" is expected as both year and make, since the line is split only when a second word
// follows the year.
TEST(RoadsideRules, VehicleLineSplitsOnlyAfterALeadingYear) {
  struct Case {
    const char* text;
    RoadsideVehicle vehicle;
  } cases[] = {
      {"2015 Ford F-150 XL", {2015, "Ford", "F-150 XL"}},
      {"  2015   Ford  F-150   XL ", {2015, "Ford", "F-150 XL"}},
      {"Ford F-150", {std::nullopt, "Ford F-150", std::nullopt}},
      {"2015 Ford", {2015, "Ford", std::nullopt}},
      {"2015", {2015, "2015", std::nullopt}},
      {"20x5 Ford", {std::nullopt, "20x5 Ford", std::nullopt}},
      {"99999999999 Ford", {std::nullopt, "99999999999 Ford", std::nullopt}},
      {"   ", {}},
  };
  // Fields are compared one at a time so a failure names the part that differs.
  for (const auto& c : cases) {
    const auto got = splitRoadsideVehicle(c.text);
    EXPECT_EQ(got.year, c.vehicle.year) << c.text;
    EXPECT_EQ(got.make, c.vehicle.make) << c.text;
    EXPECT_EQ(got.model, c.vehicle.model) << c.text;
  }
}

TEST(RoadsideRules, APromisedTimeAlreadyPastIsTomorrows) {
  // Built as local time because the function places the promised hour on the local calendar day.
  const DateTime now = DateTime::local(2026, 12, 20, 21, 0);
  struct Case {
    int hour, minute;
    DateTime at;
  } cases[] = {
      {8, 0, DateTime::local(2026, 12, 21, 8, 0)},
      {21, 30, DateTime::local(2026, 12, 20, 21, 30)},
      {21, 0, DateTime::local(2026, 12, 20, 21, 0)},
      {20, 59, DateTime::local(2026, 12, 21, 20, 59)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(roadsidePromisedArrival(c.hour, c.minute, now), c.at) << c.hour << ":" << c.minute;
  // Late on the last day of the year the next morning is in the next year.
  EXPECT_EQ(roadsidePromisedArrival(6, 15, DateTime::local(2026, 12, 31, 23, 50)),
            DateTime::local(2027, 1, 1, 6, 15));
}

// Twenty nines exceed the 64-bit limit of about 9.2 quintillion, so the result is empty, not a
// clipped number.
TEST(RoadsideRules, WholeNumbersOnly) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  } cases[] = {{"2015", 2015},    {" 2015 ", 2015},      {"20x5", std::nullopt},
               {"7.5", std::nullopt}, {"1e9", std::nullopt}, {"", std::nullopt},
               {"-3", -3},        {"99999999999999999999", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(roadsideWholeNumber(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace app
