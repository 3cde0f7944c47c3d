// The status promotion rule, the leave lookups the schedule screens use and the board's geo data.
#include <gtest/gtest.h>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/services/scheduling/scheduling_service.h"
#include "app/services/scheduling/technician_leave_index.h"
#include "app/services/sync/sync_context.h"
#include "base/run_loop.h"
#include "platform/supabase/supabase_client.h"

namespace app {
namespace {

using base::DateTime;

// Covers letter case, the statuses that stay as they are, the empty status and a leading blank,
// which is not trimmed away.
TEST(SchedulingRules, StatusesThatMoveToScheduled) {
  const std::pair<const char*, bool> cases[] = {{"planned", true},
                                                {"Estimate", true},
                                                {"QUOTE", true},
                                                {"Quoted", true},
                                                {"Pending", true},
                                                {"accepted", true},
                                                {"released", true},
                                                {"Scheduled", false},
                                                {"In Progress", false},
                                                {"in_progress", false},
                                                {"completed", false},
                                                {"Cancelled", false},
                                                {"", false},
                                                {" pending", false}};
  for (const auto& [status, promoted] : cases)
    EXPECT_EQ(SchedulingService::shouldPromoteToScheduled(status), promoted) << status;
}

// Leaves are given as dates, first and last day included, and are asked about with times of day to
// check both edges.
TEST(SchedulingRules, LeaveCoversWholeLocalDaysAndLabelsItsKind) {
  auto leave = [](std::int64_t tech, const char* kind, int from, int to) {
    return TechnicianLeave{.requestId = tech * 10,
                           .technicianId = tech,
                           .technicianName = "Tech " + std::to_string(tech),
                           .leaveType = kind,
                           .startsOn = DateTime::local(2027, 5, from),
                           .endsOn = DateTime::local(2027, 5, to)};
  };
  // Technician 1 has two leaves that share 5 May; technician 2 is sick on 4 May only.
  const TechnicianLeaveIndex index(
      {leave(1, "vacation", 3, 5), leave(2, "sick", 4, 4), leave(1, "jury", 5, 6)});
  // One minute before midnight still belongs to the last vacation day. Jury duty covers this day
  // too, and the lookup answers the vacation.
  EXPECT_EQ(index.forTechOn(1, DateTime::local(2027, 5, 5, 23, 59))->leaveType, "vacation");
  // The vacation ended with 5 May, so from midnight on only jury duty is left.
  EXPECT_EQ(index.forTechOn(1, DateTime::local(2027, 5, 6, 0, 0))->leaveType, "jury");
  EXPECT_FALSE(index.isOff(1, DateTime::local(2027, 5, 2, 23, 59)));
  // A job without a technician has nobody who could be off.
  EXPECT_FALSE(index.isOff(std::nullopt, DateTime::local(2027, 5, 4)));
  // Counts leaves, not people: both belong to technician 1.
  EXPECT_EQ(index.onDay(DateTime::local(2027, 5, 5, 12)).size(), 2u);
  // The vacation of technician 1 also runs on 4 May but must not count as sick.
  ASSERT_EQ(index.sickOn(DateTime::local(2027, 5, 4, 12)).size(), 1u);
  EXPECT_TRUE(TechnicianLeaveIndex().empty());

  // Each row holds the leave type, its label and its short badge. An unlisted type such as
  // "parental_leave" gets a readable label from its own text, and an empty one gets an empty
  // label.
  const std::tuple<const char*, const char*, const char*> labels[] = {
      {"vacation", "Vacation", "Off"},
      {"sick", "Sick", "Sick"},
      {"jury", "Jury duty", "Off"},
      {"parental_leave", "Parental leave", "Off"},
      {"", "", "Off"}};
  for (const auto& [kind, label, shortBadge] : labels) {
    const TechnicianLeave l = leave(3, kind, 1, 1);
    EXPECT_EQ(l.leaveLabel(), label) << kind;
    EXPECT_EQ(l.shortBadge(), shortBadge) << kind;
    // The long badge starts with "Off" for sickness too, giving "Off · Sick", although its short
    // badge is "Sick".
    EXPECT_EQ(l.badge(), std::string("Off · ") + label) << kind;
  }
}

TEST(SchedulingRules, BoardEntriesTakeTheirJobsMapPins) {
  const DateTime day = DateTime::local(2026, 3, 2);
  auto entry = [&](const char* id) {
    return DispatchBoardEntry{.jobId = id, .title = std::string("Job ") + id, .scheduledAt = day};
  };
  auto pin = [](const char* id, const char* address, double lat, double lng) {
    return MapJobPin{id, "", "t", "c", address, lat, lng, std::nullopt};
  };
  // Counts the pin reads, to tell that an empty list causes none and that three entries share one.
  int reads = 0;
  SchedulingService service({.pinsForDay = [&](DateTime asked) -> base::Future<MapPins> {
    ++reads;
    EXPECT_EQ(asked, day);
    co_return std::make_shared<const std::vector<MapJobPin>>(std::vector<MapJobPin>{
        pin("A", "1 Oak St", 1, 2), pin("B", "2 Elm St", 3, 4), pin("A", "9 Far Rd", 5, 6)});
  }});
  EXPECT_TRUE(base::runUntil(service.enrichEntriesWithGeo(day, {})).empty());
  EXPECT_EQ(reads, 0);

  const auto out =
      base::runUntil(service.enrichEntriesWithGeo(day, {entry("C"), entry("A"), entry("B")}));
  EXPECT_EQ(reads, 1);
  // Stops the test on a wrong size, since the lines below index into the result.
  ASSERT_EQ(out.size(), 3u);
  // The entries keep the order they were passed in, not that of the pins.
  EXPECT_EQ(out[0].jobId, "C");
  EXPECT_EQ(out[0].address, std::nullopt);
  EXPECT_EQ(out[0].latitude, std::nullopt);
  EXPECT_EQ(out[0].title, "Job C");
  // The later pin of job A wins.
  EXPECT_EQ(out[1].address, "9 Far Rd");
  EXPECT_EQ(out[1].latitude, 5);
  EXPECT_EQ(out[1].longitude, 6);
  // The pin adds the place only; the entry's own title stays.
  EXPECT_EQ(out[1].title, "Job A");
  EXPECT_EQ(out[2].address, "2 Elm St");
}

// A reschedule with the app's own pin hook empties the loaded days of the map planning, every
// day and not only the job's; the push that follows finds no backend and is asked for later.
TEST(SchedulingRules, ARescheduleClearsEveryLoadedDayOfTheMap) {
  testing::ManagedDatabase local;
  auto& geocoder = JobGeocodingService::instance();
  // The geocoder is a single instance shared with other tests, so its hosts are kept here and put
  // back at the end.
  const auto hosts = geocoder.hosts();
  // With both host lists empty, the street of J1 has no host to be looked up at.
  geocoder.hosts().photon.clear();
  geocoder.hosts().nominatim.clear();
  auto& planning = JobMapPlanningService::instance();
  // Days loaded by earlier tests in the same process would distort the load data checked below.
  planning.invalidatePinCache();
  const DateTime monday = DateTime::local(2026, 3, 2), friday = DateTime::local(2026, 3, 6);
  local.db()
      .insert("local_jobs",
              {{"job_Id", "J1"},
               {"scheduled_date", monday.add(std::chrono::hours(9)).microsecondsSinceEpoch()},
               {"service_street", "1 Oak St"}})
      .get();
  base::runUntil(planning.getPinsForDay(monday));
  // Friday has no job, yet it is loaded too: its disappearance later shows that clearing is not
  // limited to the job's day.
  base::runUntil(planning.getPinsForDay(friday));
  // Proves that Monday was loaded; without this the nullopt after the reschedule would say
  // nothing.
  ASSERT_EQ(planning.pinLoadMetaForDay(monday), (PinLoadMeta{1, 1}));

  int pushLater = 0;
  SyncContext ctx;
  ctx.db = SQLiteManager::database();
  // A local port with no backend expected behind it, so the background write cannot land.
  ctx.client = supabase::SupabaseClient::create("http://127.0.0.1:9", "anon");
  // The clearPinCaches hook stays empty, which sends updateScheduledDate to the shared planning
  // instance.
  SchedulingService service({.context = [ctx] { return base::Future<SyncContext>::ready(ctx); },
                             .requestSync = [&](bool, bool) { ++pushLater; }});
  base::runUntil(service.updateScheduledDate("J1", DateTime::local(2026, 3, 3, 9)));
  // Checked before waiting for the background write, because the pins are dropped before
  // updateScheduledDate completes.
  EXPECT_EQ(planning.pinLoadMetaForDay(monday), std::nullopt);
  EXPECT_EQ(planning.pinLoadMetaForDay(friday), std::nullopt);
  // The push request comes from the background write, so the counter is final only after this
  // wait. The hook also refers to the local counter, which must still exist when it is called.
  base::runUntil(service.backgroundWritesDone());
  EXPECT_EQ(pushLater, 1);
  geocoder.hosts() = hosts;
}

}  // namespace
}  // namespace app
