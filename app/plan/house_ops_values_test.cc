// The Ops tab's plain values: a permit's new status with its issue date, and the daily close
// card's line from the logs loaded.
#include <gtest/gtest.h>

#include <string>

#include "app/plan/house_builder_sections.h"
#include "app/plan/house_ops_sections.h"

namespace app {
namespace {

// Turns a missing date into "none", so a table row can expect the absence of a date as plain text
// and a failure can print it.
std::string text(const std::optional<HouseDay>& day) {
  return HouseBuilderInfo::dateStr(day).value_or("none");
}

TEST(HousePermitWithStatusTest, OnlyIssuedWithoutADateIsStamped) {
  // Read once, so the first row compares with the same day that the stamping is expected to use.
  const std::string today = text(house_day::today());
  struct Case {
    const char* status;
    std::optional<HouseDay> issued;
    std::string expected;
  } cases[] = {
      {"issued", std::nullopt, today},
      {"issued", house_day::of(2025, 1, 2), "2025-01-02"},
      {"applied", std::nullopt, "none"},
      {"expired", house_day::of(2025, 1, 2), "2025-01-02"},
  };
  for (const auto& c : cases) {
    HousePermitRecord permit;
    permit.number = "B-7";
    permit.issuedAt = c.issued;
    // The number and the status are checked along with the date: the new status must land while
    // the rest of the permit is carried over. Going to "expired" keeps 2025-01-02, and going to
    // "applied" leaves the date missing.
    const HousePermitRecord out = permitWithStatus(permit, c.status);
    EXPECT_EQ(out.status, c.status);
    EXPECT_EQ(text(out.issuedAt), c.expected) << c.status << " from " << text(c.issued);
    EXPECT_EQ(out.number, "B-7");
  }
}

TEST(HouseDailyCloseTest, TheCardLineComesFromTodaysLog) {
  const HouseDay today = house_day::today();
  // Notes and weather are optionals because the rows below tell missing from empty: missing notes
  // with "rain" give "rain · Logged", while empty notes without weather give an empty line.
  const auto log = [](HouseDay day, std::optional<std::string> notes,
                      std::optional<std::string> weather) {
    HouseDailyLog l;
    l.logDate = day;
    l.notes = std::move(notes);
    l.weather = std::move(weather);
    return l;
  };
  struct Case {
    const char* name;
    std::vector<HouseDailyLog> logs;
    std::string expected;
  } cases[] = {
      {"no log", {}, "What happened on this house today"},
      {"only yesterday's",
       {log(house_day::addDays(today, -1), "Framing", "clear")},
       "What happened on this house today"},
      {"weather without notes", {log(today, std::nullopt, "rain")}, "rain · Logged"},
      {"empty notes, no weather", {log(today, "", std::nullopt)}, ""},
      {"empty weather", {log(today, "Dried in", "")}, "Dried in"},
      {"the first of today's",
       {log(house_day::addDays(today, -1), "Old", "snow"), log(today, "Roof on", "clear"),
        log(today, "Second", "rain")},
       "clear · Roof on"},
  };
  // Each row goes through houseLogOf first, so yesterday's log must be passed over and the first
  // of two logs for today must win.
  for (const auto& c : cases)
    EXPECT_EQ(houseDailyCloseSubtitle(houseLogOf(c.logs, today)), c.expected) << c.name;
}

}  // namespace
}  // namespace app
