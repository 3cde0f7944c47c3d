// What an on-my-way notice quotes: the drive from the job's own technician's shared position, else
// the scheduled time, never another technician's distance. How the board's route ordering lays a
// technician's stops out back to back.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "app/dispatch/dispatch_board_list.h"
#include "app/dispatch/dispatch_route_plan.h"
#include "base/future.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

// Each case leaves out or varies one thing the estimate depends on: the coordinates, the pins or
// the technician's name. Expected fallbacks are built with the same intl call as the code, so the
// test does not depend on the locale's time format.
TEST(DispatchOnMyWayEta, QuotesOnlyTheJobsOwnTechnician) {
  DispatchBoardEntry job{.jobId = "J-1",
                         .scheduledAt = base::DateTime::local(2027, 4, 6, 9, 30),
                         .technicianName = std::string(" Ann Lee ")};
  const std::string scheduled = " (scheduled " + intl::formatDate("jm", job.scheduledAt) + ")";
  // job itself stays without coordinates for the first case, and the other cases use this copy.
  DispatchBoardEntry placed = job;
  placed.latitude = 45.0;
  placed.longitude = 7.0;
  DispatchBoardEntry nobody = placed;
  nobody.technicianName.reset();
  // The longitudes are equal, so distance comes from latitude alone, at about 111 km a degree.
  // 0.0003 degrees is roughly 33 m. The pin's spelling differs from " Ann Lee " in case and
  // spaces, which exercises the name comparison as well.
  const TechLocationPin own{.name = "ann lee", .latitude = 45.0003, .longitude = 7.0};
  const TechLocationPin far{.name = "Bo", .latitude = 45.5, .longitude = 7.0};
  // 0.107918 degrees of latitude is about 12 km.
  const TechLocationPin near12{.name = "ANN LEE", .latitude = 45.107918, .longitude = 7.0};
  struct Case {
    const char* what;
    DispatchBoardEntry entry;
    std::vector<TechLocationPin> pins;
    std::string eta;
  } cases[] = {
      {"no coordinates", job, {own}, scheduled},
      {"no pins", placed, {}, scheduled},
      {"only another technician's pin", placed, {far}, scheduled},
      {"no technician on the job", nobody, {far, own}, scheduled},
      {"own pin within 50 m", placed, {far, own}, " \u2014 about 0 min away (est.)"},
      {"own pin 12 km off", placed, {far, near12}, " \u2014 about 22 min away (est.)"},
  };
  // get() waits for the coroutine's result, and the case label tells which row failed.
  for (const auto& c : cases)
    EXPECT_EQ(onMyWayEta(c.entry, c.pins).get(), c.eta) << c.what;
}

// No estimate and NaN both mean the default of 90 minutes. The limits apply to the converted
// value: 0.1 hours is 6 minutes and is raised to 30, while 4.01 hours is over 240 and is cut to
// 240.
TEST(DispatchRoutePlan, AStopTakesItsHoursHeldBetweenHalfAnHourAndFourHours) {
  const struct {
    std::optional<double> hours;
    int minutes;
  } cases[] = {{std::nullopt, 90}, {NAN, 90}, {2, 120}, {0.625, 38} /* 37.5 rounds up */,
               {0.1, 30},          {0, 30},   {6, 240}, {4.01, 240}};
  // A case without an estimate is printed as -1 if it fails.
  for (const auto& c : cases)
    EXPECT_EQ(dispatchRouteStopMinutes(c.hours), c.minutes) << c.hours.value_or(-1);
}

// Stops share a day, a technician and a longitude, so latitude alone decides which stop is
// nearest. Leaving out the hours gives a stop the default length, and the seconds serve the cases
// just inside the five-minute limit.
DispatchBoardEntry stop(const std::string& id, int hour, int minute, double lat,
                        std::optional<double> hours = std::nullopt, int second = 0) {
  return {.jobId = id,
          .scheduledAt = base::DateTime::local(2027, 4, 6, hour, minute, second),
          .estimatedHours = hours,
          .technicianId = 7,
          .technicianName = std::string("Ann"),
          .latitude = lat,
          .longitude = 7.0};
}

// "R-1 9:00" for each write, in the order written.
std::vector<std::string> written(const std::vector<DispatchRouteMove>& moves) {
  std::vector<std::string> out;
  for (const auto& m : moves) out.push_back(m.entry.jobId + " " + intl::formatDate("H:mm", m.start));
  return out;
}

// The first stop takes the earliest start in the section, and each later one begins when the stop
// before it ends. Only stops whose start changes appear in the result.
TEST(DispatchRoutePlan, StopsFollowTheNearestNextOrderBackToBack) {
  const DispatchBoardEntry eight = stop("R-8", 8, 0, 45.01, 2), nine = stop("R-9", 9, 0, 45.025),
                           one = stop("R-13", 13, 0, 45.0, 6);
  const TechLocationPin annAtOne{.name = " ann ", .latitude = 45.0, .longitude = 7.0};
  const TechLocationPin annAtNine{.name = "ANN", .latitude = 45.03, .longitude = 7.0};
  const TechLocationPin bo{.name = "Bo", .latitude = 45.0, .longitude = 7.0};
  auto section = [](std::vector<DispatchBoardEntry> entries) {
    return DispatchListSection{.name = "Ann", .technicianId = 7, .entries = std::move(entries)};
  };
  // In the third case Ann has no pin, so R-8 leads at 8:00 and, being unmoved, is not written. Its
  // 2 hours end at 10:00. From 45.01 the job at 45.0 is nearer than the one at 45.025, so R-13
  // follows at 10:00 and, held to 4 hours, puts R-9 at 14:00.
  const struct {
    const char* what;
    std::vector<DispatchListSection> sections;
    std::vector<TechLocationPin> pins;
    std::vector<std::string> writes;
  } cases[] = {
      // The 6 hours are held to 4; the job without an estimate comes last.
      {"from Ann's position by the 13:00 job",
       {section({eight, nine, one})}, {bo, annAtOne}, {"R-13 8:00", "R-8 12:00", "R-9 14:00"}},
      // Without an estimate the first stop takes 90 minutes.
      {"from Ann's position past the 9:00 job",
       {section({eight, nine, one})}, {annAtNine}, {"R-9 8:00", "R-8 9:30", "R-13 11:30"}},
      {"another technician's position is no start: the earliest job is", {section({eight, nine, one})},
       {bo}, {"R-13 10:00", "R-9 14:00"}},
      {"already in order", {section({one, stop("R-17", 17, 0, 45.01)})}, {annAtOne}, {}},
      {"4 minutes off stays", {section({stop("A", 8, 0, 45.0, 1), stop("B", 9, 4, 45.01, 1, 59)})}, {}, {}},
      {"4 minutes early stays", {section({stop("A", 8, 0, 45.0, 1), stop("B", 8, 55, 45.01, 1, 30)})}, {}, {}},
      {"5 minutes off moves", {section({stop("A", 8, 0, 45.0, 1), stop("B", 9, 5, 45.01)})}, {}, {"B 9:00"}},
      {"5 minutes early moves", {section({stop("A", 8, 0, 45.0, 1), stop("B", 8, 55, 45.01)})}, {}, {"B 9:00"}},
      {"one job a section moves nothing",
       {section({eight}), section({nine}), DispatchListSection{.name = "Unassigned", .unassigned = true,
                                                                .entries = {one}}},
       {annAtOne}, {}},
      {"sections one after the other",
       {section({stop("A", 8, 0, 45.0, 1), stop("B", 10, 0, 45.01)}),
        DispatchListSection{.name = "Unassigned", .unassigned = true,
                            .entries = {stop("U-1", 7, 0, 46.0, 1), stop("U-2", 9, 0, 46.01)}}},
       {}, {"B 9:00", "U-2 8:00"}},
  };
  // The comparison covers the order of the writes as well as their times. A shift below five
  // minutes is not written: 9:04:59 stays against a planned 9:00, while 9:05 moves.
  for (const auto& c : cases) EXPECT_EQ(written(planDispatchRoutes(c.sections, c.pins)), c.writes) << c.what;
}

// Two entries with the same empty id must not be merged into one stop. The first runs from 8:00
// for an hour, so the second moves from 12:00 to 9:00 and is the only write.
TEST(DispatchRoutePlan, JobsWithoutAnIdKeepAStopEach) {
  auto a = stop("", 8, 0, 45.0, 1), b = stop("", 12, 0, 45.01, 1);
  const auto moves = planDispatchRoutes({{.name = "Ann", .technicianId = 7, .entries = {a, b}}}, {});
  ASSERT_EQ(moves.size(), 1u);
  // With both ids empty, the original start is what shows that the moved entry is the second one.
  EXPECT_EQ(moves[0].entry.scheduledAt.microsecondsSinceEpoch(), b.scheduledAt.microsecondsSinceEpoch());
  EXPECT_EQ(intl::formatDate("H:mm", moves[0].start), "9:00");
}

}  // namespace
}  // namespace app
