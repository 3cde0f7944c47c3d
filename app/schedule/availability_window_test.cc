// The window a calendar page loads and the day map built from the window's requests.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <string>
#include <vector>

#include "app/schedule/availability_calendar_screen.h"

namespace app {
namespace {

using base::DateTime;

// The tests call the two functions directly, without a screen or backend. Days are compared as
// unpadded local text, so a failed case prints a readable date.
std::string date(const DateTime& d) {
  const DateTime l = d.toLocal();
  return std::to_string(l.year()) + "-" + std::to_string(l.month()) + "-" + std::to_string(l.day());
}

TEST(AvailabilityWindow, RunsFromTheMonthBeforeToTheEndOfTheMonthAfter) {
  struct Case {
    DateTime day;
    const char* from;
    const char* to;
  };
  // The cases cross the year's end both ways, end in a short February and a leap one (29 February
  // 2028), and pass one day in UTC, which must still count by its local month.
  const std::vector<Case> cases = {
      {DateTime::local(2026, 5, 17, 15, 30), "2026-4-1", "2026-6-30"},
      {DateTime::local(2026, 1, 1), "2025-12-1", "2026-2-28"},
      {DateTime::local(2028, 1, 31, 23, 59), "2027-12-1", "2028-2-29"},
      {DateTime::local(2026, 12, 31), "2026-11-1", "2027-1-31"},
      {DateTime::local(2026, 3, 4).toUtc(), "2026-2-1", "2026-4-30"},
  };
  for (const Case& c : cases) {
    const AvailabilityWindow w = availabilityWindow(c.day);
    EXPECT_EQ(date(w.from), c.from) << date(c.day);
    EXPECT_EQ(date(w.to), c.to) << date(c.day);
    // The text ignores the time of day; rebuilding each bound from its date fields proves it is a
    // local midnight.
    EXPECT_EQ(w.from, DateTime::local(w.from.year(), w.from.month(), w.from.day()));
    EXPECT_EQ(w.to, DateTime::local(w.to.year(), w.to.month(), w.to.day()));
  }
}

PtoRequest request(std::int64_t id, DateTime from, DateTime to) {
  PtoRequest r;
  r.id = id;
  r.startsOn = from;
  r.endsOn = to;
  r.status = "approved";
  return r;
}

TEST(AvailabilityDayMap, KeepsOnlyTheWindowsDaysInTheOrderReceived) {
  const AvailabilityWindow w = availabilityWindow(DateTime::local(2026, 5, 10));
  // The window is 1 April to 30 June, so request 1 loses its March days and request 2 its July
  // days.
  const auto map =
      availabilityDayMap({request(1, DateTime::local(2026, 3, 28), DateTime::local(2026, 4, 2)),
                          request(2, DateTime::local(2026, 6, 29), DateTime::local(2026, 7, 3)),
                          request(3, DateTime::local(2026, 4, 1), DateTime::local(2026, 4, 1))},
                         w);
  std::vector<std::string> days;
  for (const auto& [day, list] : map) {
    std::string ids;
    // Ids are joined without a separator: "13" means request 1, then request 3, the order given.
    for (const auto& r : list) ids += std::to_string(r.id);
    days.push_back(date(day) + ":" + ids);
  }
  EXPECT_EQ(days,
            (std::vector<std::string>{"2026-4-1:13", "2026-4-2:1", "2026-6-29:2", "2026-6-30:2"}));
}

}  // namespace
}  // namespace app
