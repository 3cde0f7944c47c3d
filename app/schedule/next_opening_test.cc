/*
 * Runs the opening search through a table of cases, then checks the fallback to the device's zone
 * and the conversion of hours to minutes. Each case edits a fresh copy of one base request and
 * names the slot and person it expects, or none. Times are written as New York wall-clock times
 * and turned into instants, while the process zone is set to Chicago, so reading hours in the
 * wrong zone shifts the results. The cases lean on the week before the March 2026 clock change,
 * whose dates fix the weekdays.
 */
#include "app/schedule/next_opening.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cmath>
#include <functional>
#include <limits>

namespace app {
namespace {

using namespace std::chrono;

// Held in a static, so the lookup by name happens once.
const intl::TimeZone& newYork() {
  static const intl::TimeZone zone = *intl::TimeZone::named("America/New_York");
  return zone;
}

// The instant at which a New York wall clock shows this time (none of the times is in a gap).
base::DateTime ny(int year, int month, int day, int hour, int minute = 0, int second = 0) {
  // Reads the wall time as if it were UTC, takes the offset there for a first guess, then takes
  // the offset again at the guess. For 03:00 on March 8 the first offset is still five hours,
  // giving 08:00 UTC; by then the offset is four hours, so the result is 07:00 UTC.
  const base::DateTime asUtc = base::DateTime::utc(year, month, day, hour, minute, second);
  base::DateTime t = asUtc.subtract(newYork().offsetAt(asUtc));
  return asUtc.subtract(newYork().offsetAt(t));
}
// March 2026: Monday the 2nd to Sunday the 8th, when the clocks go forward.
base::DateTime mar(int day, int hour, int minute = 0, int second = 0) {
  return ny(2026, 3, day, hour, minute, second);
}

// The order of the list is the order of preference. The user id stays unset, as the search does
// not read it.
std::vector<CrewMember> crew(std::initializer_list<std::pair<std::int64_t, const char*>> people) {
  std::vector<CrewMember> out;
  for (auto [id, name] : people) out.push_back({id, name, std::nullopt});
  return out;
}

// Fills the ids by position: technician, then resource, then truck.
BusyInterval busyTech(std::int64_t id, base::DateTime s, base::DateTime e) {
  return {s, e, id, std::nullopt, std::nullopt};
}

// The expected result; onCall defaults to false so that normal cases can leave it out.
struct Found {
  base::DateTime start;
  std::int64_t technicianId;
  bool onCall = false;
};

// An empty want means the search must return nothing.
struct Case {
  const char* name;
  std::function<void(NextOpeningRequest&)> set;
  std::optional<Found> want;
};

// A 60-minute job from Monday 08:00, 30 days ahead, for Ann, Bo and Cy in that order.
NextOpeningRequest baseRequest() {
  NextOpeningRequest r;
  r.from = mar(2, 8);
  r.until = r.from.add(hours(24 * 30));
  r.durationMinutes = 60;
  r.crew = crew({{1, "Ann"}, {2, "Bo"}, {3, "Cy"}});
  r.timeZone = newYork();
  return r;
}

// Moves only the start. The horizon stays 30 days after the base start unless a case sets it.
void from(NextOpeningRequest& r, base::DateTime t) {
  r.from = t;
}

// A 2-hour emergency while Bo is on call from Monday 18:00 to Tuesday 06:00.
std::function<void(NextOpeningRequest&)> nightOnCallFrom(base::DateTime start) {
  // Captures the start by value, since the returned function runs long after this call has ended.
  return [start](NextOpeningRequest& r) {
    from(r, start);
    r.emergency = true;
    r.durationMinutes = 120;
    r.onCall = {{std::nullopt, 2, mar(2, 18), mar(3, 6), "Bo"}};
  };
}

// Built once on first use. The functions change only the request handed to them, so one case does
// not affect another.
const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"a grid point is its own first candidate", [](auto& r) { from(r, mar(2, 14)); },
       Found{mar(2, 14), 1}},
      {"a second past the grid waits for the next point",
       [](auto& r) { from(r, mar(2, 14, 0, 30)); }, Found{mar(2, 14, 30), 1}},
      {"10 past rounds up to half past", [](auto& r) { from(r, mar(2, 9, 10)); },
       Found{mar(2, 9, 30), 1}},
      {"23:45 rounds to midnight of the next day",
       [](auto& r) {
         // 23:45 is 15 minutes off the grid, so the search starts at 00:00 on Tuesday. The on-call
         // window runs past midnight to make that slot available.
         from(r, mar(2, 23, 45));
         r.emergency = true;
         r.durationMinutes = 30;
         r.onCall = {{std::nullopt, 1, mar(2, 20), mar(3, 6), "Ann"}};
       },
       Found{mar(3, 0), 1, true}},
      {"an hour from 16:00 fits the default week", [](auto& r) { from(r, mar(2, 16)); },
       Found{mar(2, 16), 1}},
      {"an hour from 16:30 would end after 17:00", [](auto& r) { from(r, mar(2, 16, 30)); },
       Found{mar(3, 8), 1}},
      {"no Saturday in the default week; Monday comes after the clock change",
       [](auto& r) { from(r, mar(7, 8)); }, Found{mar(9, 8), 1}},
      {"a Saturday window opens Saturday",
       [](auto& r) {
         from(r, mar(7, 8));
         // Any given hours replace the default week completely, so only Saturday is open here.
         r.hours = {{6, 8 * 60, 12 * 60, std::nullopt}};
       },
       Found{mar(7, 8), 1}},
      {"a job of 0.1 hours is searched as 30 minutes",
       [](auto& r) {
         from(r, mar(2, 16, 30));
         // 0.1 hours comes back as 30, and 16:30 to 17:00 ends exactly on the closing minute.
         r.durationMinutes = NextOpeningSearch::durationMinutes(0.1);
       },
       Found{mar(2, 16, 30), 1}},
      {"a shorter duration is raised to 30 minutes",
       [](auto& r) {
         from(r, mar(2, 16, 30));
         r.durationMinutes = 5;
       },
       Found{mar(2, 16, 30), 1}},
      {"the technician's other job blocks an overlapping slot",
       [](auto& r) {
         from(r, mar(2, 10, 30));
         // Limits the search to Ann; otherwise Bo would take the 10:30 slot.
         r.technicianIds = {1};
         r.busy = {busyTech(1, mar(2, 10), mar(2, 11))};
       },
       Found{mar(2, 11), 1}},
      {"a 30-minute slot just before the other job is free",
       [](auto& r) {
         from(r, mar(2, 9, 30));
         r.durationMinutes = 30;
         r.technicianIds = {1};
         // The slot ends at 10:00, the instant the other job starts, and touching edges do not
         // overlap.
         r.busy = {busyTech(1, mar(2, 10), mar(2, 11))};
       },
       Found{mar(2, 9, 30), 1}},
      {"the next person takes a slot the first is busy in",
       [](auto& r) {
         from(r, mar(2, 10));
         // Ann is skipped at 10:00 and Bo is tried for the same slot before time moves on.
         r.busy = {busyTech(1, mar(2, 10), mar(2, 11))};
       },
       Found{mar(2, 10), 2}},
      {"a busy work station blocks everybody; back to back is free",
       [](auto& r) {
         from(r, mar(2, 8, 30));
         r.resourceIds = {7};
         // Station 7 is the one requested and blocks every slot before 12:00. Station 8 is busy
         // all day but not requested, so it must not count.
         r.busy = {{mar(2, 9), mar(2, 12), std::nullopt, 7, std::nullopt},
                   {mar(2, 8), mar(2, 17), std::nullopt, 8, std::nullopt}};
       },
       Found{mar(2, 12), 1}},
      {"a busy truck blocks everybody",
       [](auto& r) {
         r.truckIds = {5};
         // The truck is taken for the whole working day, so Monday has no slot left and the search
         // moves to Tuesday 08:00.
         r.busy = {{mar(2, 8), mar(2, 17), std::nullopt, std::nullopt, 5}};
       },
       Found{mar(3, 8), 1}},
      {"a technician with windows of their own is judged by them alone",
       [](auto& r) {
         // At 08:00 Ann is held to her own 13:00 start, while Bo has no window of his own and
         // falls under the shop's.
         r.hours = {{1, 8 * 60, 17 * 60, std::nullopt}, {1, 13 * 60, 17 * 60, 1}};
       },
       Found{mar(2, 8), 2}},
      {"... and found inside them",
       [](auto& r) {
         r.hours = {{1, 8 * 60, 17 * 60, std::nullopt}, {1, 13 * 60, 17 * 60, 1}};
         // With Bo and Cy out of the running, the search has to go on to Ann's own 13:00.
         r.technicianIds = {1};
       },
       Found{mar(2, 13), 1}},
      {"two adjoining windows do not combine",
       [](auto& r) {
         from(r, mar(2, 11, 30));
         // 11:30 to 12:30 crosses the seam and fits neither window; 12:00 to 13:00 lies wholly in
         // the second.
         r.hours = {{1, 8 * 60, 12 * 60, std::nullopt}, {1, 12 * 60, 17 * 60, std::nullopt}};
       },
       Found{mar(2, 12), 1}},
      {"only technician windows: the others are never free",
       [](auto& r) {
         // Ann and Bo have no window of their own and there is no shop window to fall back on,
         // which leaves Cy.
         r.hours = {{1, 8 * 60, 17 * 60, 3}};
       },
       Found{mar(2, 8), 3}},
      {"a shop closure blocks normal slots overlapping it",
       [](auto& r) {
         from(r, mar(2, 12));
         // The slots at 12:00 and 12:30 both overlap the closure; 13:00 begins as it ends.
         r.closures = {{mar(2, 12), mar(2, 13), std::nullopt}};
       },
       Found{mar(2, 13), 1}},
      {"a shop closure does not block an emergency",
       [](auto& r) {
         from(r, mar(2, 12));
         r.emergency = true;
         r.closures = {{mar(2, 12), mar(2, 13), std::nullopt}};
         // Ann is on call all Monday, so only the closure could have delayed the slot.
         r.onCall = {{std::nullopt, 1, mar(2, 0), mar(3, 0), "Ann"}};
       },
       Found{mar(2, 12), 1, true}},
      {"a technician's absence blocks only them, in both modes",
       [](auto& r) {
         // The same kind of window as a shop closure, but the id at the end ties it to Ann, so Bo
         // can still start at 08:00.
         r.closures = {{mar(2, 8), mar(2, 12), 1}};
       },
       Found{mar(2, 8), 2}},
      {"an emergency honours the absence too",
       [](auto& r) {
         r.emergency = true;
         r.closures = {{mar(2, 8), mar(2, 12), 1}};
         // Ann is on call from midnight, so the absence alone moves her to 12:00; the slot at
         // 11:30 would overlap its last half hour.
         r.onCall = {{std::nullopt, 1, mar(2, 0), mar(3, 0), "Ann"}};
       },
       Found{mar(2, 12), 1, true}},
      {"days off Monday to Wednesday, both ends included",
       [](auto& r) {
         // Only Ann may be chosen, or Bo would be found on Monday.
         r.technicianIds = {1};
         r.daysOff = {{1, 2026y / March / 2, 2026y / March / 4}};
       },
       Found{mar(5, 8), 1}},
      {"days off hold in an emergency as well",
       [](auto& r) {
         r.emergency = true;
         r.daysOff = {{1, 2026y / March / 2, 2026y / March / 4}};
         // The on-call window lasts through Thursday. The slot from 23:00 on Wednesday still
         // belongs to a day off, so the first free start is Thursday 00:00.
         r.onCall = {{std::nullopt, 1, mar(2, 0), mar(6, 0), "Ann"}};
       },
       Found{mar(5, 0), 1, true}},
      {"a slot ending at midnight does not touch the day off after it",
       [](auto& r) {
         from(r, mar(1, 22));
         r.emergency = true;
         r.durationMinutes = 120;
         // The slot runs from 22:00 to 24:00 on Sunday, so its last day is Sunday although its end
         // instant is Monday 00:00.
         r.daysOff = {{1, 2026y / March / 2, 2026y / March / 2}};
         r.onCall = {{std::nullopt, 1, mar(1, 22), mar(2, 2), "Ann"}};
       },
       Found{mar(1, 22), 1, true}},
      {"a slot running past midnight touches the day off",
       [](auto& r) {
         from(r, mar(1, 22, 30));
         r.emergency = true;
         r.durationMinutes = 120;
         // 22:30 to 00:30 reaches into Monday, and so does every later start within the on-call
         // window, which leaves no opening.
         r.daysOff = {{1, 2026y / March / 2, 2026y / March / 2}};
         r.onCall = {{std::nullopt, 1, mar(1, 22), mar(2, 2), "Ann"}};
       },
       std::nullopt},
      {"the day after the 23-hour day is touched too",
       [](auto& r) {
         // 23:30 plus the base 60 minutes ends at 00:30 on the 9th. March 8 has only 23 hours, so
         // counting days as 24 hours would misplace the start of the day off.
         from(r, mar(8, 23, 30));
         r.emergency = true;
         r.daysOff = {{1, 2026y / March / 9, 2026y / March / 9}};
         r.onCall = {{std::nullopt, 1, mar(8, 20), mar(9, 2), "Ann"}};
       },
       std::nullopt},
      {"an emergency without on-call windows finds nothing", [](auto& r) { r.emergency = true; },
       std::nullopt},
      {"on call 18:00 to 06:00: a 2-hour job at 18:00", nightOnCallFrom(mar(2, 18)),
       Found{mar(2, 18), 2, true}},
      {"... and at 04:00", nightOnCallFrom(mar(3, 4)), Found{mar(3, 4), 2, true}},
      {"... but not at 04:30", nightOnCallFrom(mar(3, 4, 30)), std::nullopt},
      {"the job's own technicians are tried in crew order",
       [](auto& r) {
         // Listed as Cy, then Bo, but the crew has Bo first and he is the one found.
         r.technicianIds = {3, 2};
       },
       Found{mar(2, 8), 2}},
      {"the job's technicians are not in the crew", [](auto& r) { r.technicianIds = {9}; },
       std::nullopt},
      {"a tie goes to the first in crew order",
       [](auto& r) {
         // The lower id does not win; the position in the crew does.
         r.crew = crew({{2, "Bo"}, {1, "Ann"}});
       },
       Found{mar(2, 8), 2}},
      {"no crew", [](auto& r) { r.crew.clear(); }, std::nullopt},
      {"a horizon that ends where it starts", [](auto& r) { r.until = r.from; }, std::nullopt},
      {"nothing starts at the end of the horizon",
       [](auto& r) {
         from(r, mar(2, 7));
         // The slots at 07:00 and 07:30 come before opening time, and 08:00 is the horizon itself,
         // which is exclusive.
         r.until = mar(2, 8);
       },
       std::nullopt},
      {"10 past on the day the clocks go forward rounds to half past",
       [](auto& r) {
         // The day began an hour earlier by the old clock: 10 and a half elapsed hours after
         // midnight would show 11:30, not 10:30. An emergency is used because the default week has
         // no Sunday.
         from(r, mar(8, 10, 10));
         r.emergency = true;
         r.onCall = {{std::nullopt, 1, mar(8, 0), mar(9, 0), "Ann"}};
       },
       Found{mar(8, 10, 30), 1, true}},
      {"10 past on the day the clocks go back rounds to half past, not earlier",
       [](auto& r) {
         // Here 10 and a half elapsed hours after midnight would show 09:30, before the requested
         // 10:10.
         from(r, ny(2026, 11, 1, 10, 10));
         // The base horizon ends in spring, long before this start, so it has to be moved as well;
         // it is computed from the new start and must follow it.
         r.until = r.from.add(hours(24));
         r.emergency = true;
         r.onCall = {{std::nullopt, 1, ny(2026, 11, 1, 0), ny(2026, 11, 2, 0), "Ann"}};
       },
       Found{ny(2026, 11, 1, 10, 30), 1, true}},
  };
  return all;
}

class NextOpeningSearchTest : public ::testing::Test {
 protected:
  // The device is in Chicago; the shop's hours are read in New York.
  void SetUp() override {
    setenv("TZ", "America/Chicago", 1);
    // The C library takes up the changed TZ only through this call.
    tzset();
  }
};

TEST_F(NextOpeningSearchTest, FindsTheEarliestSlotAndTheFirstFreePerson) {
  for (const Case& c : cases()) {
    NextOpeningRequest r = baseRequest();
    c.set(r);
    const std::optional<NextOpening> got = NextOpeningSearch::find(r);
    if (!c.want) {
      // The message is evaluated only when the check fails, which means got holds a value, so
      // reading its start is valid there.
      EXPECT_FALSE(got) << c.name << ": " << got->start.toUtc().toIso8601String();
      continue;
    }
    // Ends the whole test if nothing was found, because the checks below read the result.
    ASSERT_TRUE(got) << c.name;
    // Compared as UTC text, so a mismatch prints readable times.
    EXPECT_EQ(got->start.toUtc().toIso8601String(), c.want->start.toUtc().toIso8601String())
        << c.name;
    EXPECT_EQ(got->technicianId, c.want->technicianId) << c.name;
    EXPECT_EQ(got->onCall, c.want->onCall) << c.name;
    // Looks the name up by the id found, so the table need not repeat it.
    for (const CrewMember& m : r.crew)
      if (m.id == got->technicianId) EXPECT_EQ(got->technicianName, m.fullName) << c.name;
  }
}

TEST_F(NextOpeningSearchTest, WithoutAZoneTheDevicesHoursCount) {
  NextOpeningRequest r = baseRequest();
  // Without a zone, each search asks for the host zone again, which lets the loop below change TZ
  // between searches.
  r.timeZone.reset();
  r.from = mar(2, 8);  // 07:00 in Chicago: the first open hour there is 08:00 Chicago time
  // The same zone written as a rule, as TZ may hold it.
  for (const char* tz : {"America/Chicago", "CST6CDT,M3.2.0,M11.1.0"}) {
    setenv("TZ", tz, 1);
    tzset();
    const std::optional<NextOpening> got = NextOpeningSearch::find(r);
    ASSERT_TRUE(got) << tz;
    // 08:00 in Chicago is 09:00 in New York, the clock in which the expected time is written.
    EXPECT_EQ(got->start, mar(2, 9)) << tz;
  }
}

// Covers the floor of 30, rounding to the nearest minute (0.51 hours is 30.6, so 31), and the
// values that cannot be cast to int: NaN gives 30 and infinity the largest int.
TEST(NextOpeningDurationTest, EstimatedHoursToSlotMinutes) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    std::optional<double> hours;
    int minutes;
  } cases[] = {{std::nullopt, 30}, {0.0, 30},          {-1.0, 30},
               {0.1, 30},          {0.2, 30},          {0.5, 30},
               {1.25, 75},         {1.26, 76},         {2.0, 120},
               {0.51, 31},         {std::nan(""), 30}, {inf, std::numeric_limits<int>::max()}};
  for (const auto& c : cases) {
    EXPECT_EQ(NextOpeningSearch::durationMinutes(c.hours), c.minutes)
        << (c.hours ? std::to_string(*c.hours) : "none");
  }
}

}  // namespace
}  // namespace app
