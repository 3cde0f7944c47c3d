// The scheduling service's job operations against the local backend: the device first, the
// backend soon after, a forced push-only sync when the backend has no id for the job or cannot
// be reached, the technician assignment and the days that have jobs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/custom_code/actions/job_sync_actions.h"
#include "app/custom_code/actions/testing/dead_port.h"
#include "app/custom_code/actions/testing/device_backend_test.h"
#include "app/custom_code/actions/testing/fault_proxy.h"
#include "app/custom_code/actions/testing/sync_devices.h"
#include "app/services/scheduling/scheduling_service.h"
#include "app/services/scheduling/technician_today_data_service.h"
#include "app/services/sync/job_auto_sync_service.h"
#include "app/utils/local_datetime.h"
#include "base/debug_log.h"
#include "platform/http/http_client.h"

namespace app {
namespace {

using base::DateTime;
using base::Json;
using supabase::testing::wait;
using testing::DeadPort;
using testing::Device;

// The fixture pairs a device that has its own SQLite tables with an organization, org_, on the
// local backend. The helpers seed either side, serviceOn() builds a service over the device's
// context, and the checks read the device through local() and the backend through backendJob() and
// crewOf(). What the service asks for through its hooks, and what it logs, is collected in
// requests_, pinClears_ and lines_, so a test can also show that nothing was asked or logged.
class SchedulingJobsTest : public testing::DeviceBackendTest {
 protected:
  SchedulingJobsTest() : DeviceBackendTest({.tag = "sched", .organization = "Schedule Co"}) {}

  void SetUp() override {
    DeviceBackendTest::SetUp();
    // A skipped or failed base set-up stops here, since the device below is built on it.
    if (IsSkipped() || HasFatalFailure()) return;
    device_ = ownerDevice({"local_jobs", "local_clients"});
    // A job reaches the backend only with its client.
    device_->db()
        .rawInsert(
            "INSERT INTO local_clients (client_id, first_name, synced) VALUES ('C-1', 'Ann', 0)")
        .get();
    // The sink goes in after the seeding, so lines_ starts with what the test itself causes. Each
    // view is copied into a string, because it is only good for the length of the call.
    base::setDebugConsoleSink([this](std::string_view line) { lines_.emplace_back(line); });
  }
  // The sink holds this fixture's address, so it has to be gone before lines_ is destroyed.
  void TearDown() override { base::setDebugConsoleSink({}); }

  // Reads the first row only, so the query must return at least one. The id is held as a JSON
  // string and parsed to 64 bits.
  static std::int64_t idOf(const Json& rows) {
    return std::stoll(rows[0]["id"].get<std::string>());
  }
  // A job on the backend and, as the last pull left it, on the device.
  std::int64_t pulledJob(const std::string& jobId) {
    const std::int64_t id =
        idOf(sql("insert into public.jobs (organization_id, job_id, title, status) "
                 "values ($1, $2, 'Boiler', 'Pending') returning id",
                 {org_, jobId}));
    // Synced 1 together with the backend's id is what marks the row as having nothing left to
    // push.
    localJob(jobId, "Pending", 1, id);
    return id;
  }
  void localJob(const std::string& jobId, const std::string& status, int synced,
                std::optional<std::int64_t> id = std::nullopt) {
    sqlite::ColumnValues row{{"job_Id", jobId},    {"title", "Boiler"},       {"status", status},
                             {"client_id", "C-1"}, {"organization_id", org_}, {"synced", synced}};
    // Without an id the column is left out of the insert, as for a job that was made on the device
    // and has not been pushed.
    if (id) row.push_back({"id", *id});
    device_->db().insert("local_jobs", row).get();
  }
  std::int64_t technician(const std::string& name) {
    return idOf(
        sql("insert into public.technicians (organization_id, full_name, is_active) "
            "values ($1, $2, true) returning id",
            {org_, name}));
  }
  // A job on the device for the board: its start as stored (either unit) and further columns.
  void dayJob(const std::string& jobId, std::int64_t scheduled, sqlite::ColumnValues extra = {}) {
    sqlite::ColumnValues row{{"job_Id", jobId},
                             {"title", "T " + jobId},
                             {"status", "Pending"},
                             {"client_id", "C-1"},
                             {"organization_id", org_},
                             {"synced", 1},
                             {"scheduled_date", scheduled}};
    // A column the caller passes replaces the default of the same name, and others are appended.
    // So {"client_id", ""} takes the place of C-1, while estimated_hours becomes an additional
    // column.
    for (auto& c : extra) {
      auto same = std::find_if(row.begin(), row.end(), [&](auto& r) { return r.first == c.first; });
      if (same != row.end())
        *same = std::move(c);
      else
        row.push_back(std::move(c));
    }
    device_->db().insert("local_jobs", row).get();
  }
  // Writes to the backend only and leaves the device row without the new id, so the service has to
  // match the two by their job_id text. The returned number is the key job_technicians uses.
  std::int64_t backendJobFor(const std::string& jobId) {
    return idOf(
        sql("insert into public.jobs (organization_id, job_id, title) values ($1, $2, 'x') "
            "returning id",
            {org_, jobId}));
  }
  // The order of calls matters to the board, which shows the technician assigned first.
  void assign(std::int64_t job, std::int64_t tech) {
    sql("insert into public.job_technicians (organization_id, job_id, technician_id) "
        "values ($1, $2, $3)",
        {org_, std::to_string(job), std::to_string(tech)});
  }
  // Sorted by name, so that a comparison does not depend on the order in which the crew was
  // assigned.
  std::vector<std::string> crewOf(std::int64_t job) {
    std::vector<std::string> names;
    for (const auto& row : sql("select t.full_name from public.job_technicians jt join "
                               "public.technicians t on t.id = jt.technician_id "
                               "where jt.job_id = $1 order by t.full_name",
                               {std::to_string(job)}))
      names.push_back(row["full_name"]);
    return names;
  }
  static std::map<std::string, DispatchBoardEntry> byJob(
      const std::vector<DispatchBoardEntry>& es) {
    // A repeated job id keeps its first entry and hides the second, so duplicates have to be
    // looked for with idsOf().
    std::map<std::string, DispatchBoardEntry> out;
    for (const auto& e : es) out.emplace(e.jobId, e);
    return out;
  }
  // Keeps the board's order and any duplicates, so comparing with a list checks both.
  static std::vector<std::string> idsOf(const std::vector<DispatchBoardEntry>& es) {
    std::vector<std::string> out;
    for (const auto& e : es) out.push_back(e.jobId);
    return out;
  }

  sqlite::Row local(const std::string& jobId) {
    auto rows = device_->db().rawQuery("SELECT * FROM local_jobs WHERE job_Id = ?", {jobId}).get();
    // This check does not end the test, so a missing row has to be returned as an empty one
    // instead of calling front() on nothing.
    EXPECT_EQ(rows.size(), 1u) << jobId;
    return rows.empty() ? sqlite::Row() : rows.front();
  }
  // The backend row's date as microseconds since the epoch and its status; null without a row.
  Json backendJob(const std::string& jobId) {
    // The microseconds come back as text, to be compared with std::to_string() of a DateTime
    // without passing through a floating-point number. A job without a date gives a null here.
    Json rows =
        sql("select (extract(epoch from scheduled_date) * 1000000)::bigint::text as us, status "
            "from public.jobs where job_id = $1 and organization_id = $2",
            {jobId, org_});
    return rows.empty() ? Json() : rows[0];
  }
  // Runs the main loop between reads, because the service's background write needs it to make
  // progress. A missing row counts as not ready, so the predicate is never handed null. There is
  // no time limit here: a state that never arrives keeps the loop going.
  void awaitBackend(const std::string& jobId, const std::function<bool(const Json&)>& ready) {
    for (Json row = backendJob(jobId); row.is_null() || !ready(row); row = backendJob(jobId))
      g_main_context_iteration(nullptr, TRUE);
  }
  bool logged(const std::string& prefix) const {
    for (const auto& line : lines_)
      if (line.rfind(prefix, 0) == 0) return true;
    return false;
  }
  // The context is built anew on each call of the hook, with the given client in place of the
  // device's own if there is one. The sync hook only records its arguments and starts nothing, so
  // a change that reaches the backend in these tests was written by the service itself.
  std::unique_ptr<SchedulingService> serviceOn(std::shared_ptr<supabase::SupabaseClient> client) {
    return std::make_unique<SchedulingService>(
        SchedulingService::Hooks{[this, client] {
                                   SyncContext c = device_->ctx();
                                   if (client) c.client = client;
                                   return base::Future<SyncContext>::ready(c);
                                 },
                                 [this](bool force, bool pushOnly) {
                                   requests_.push_back({force, pushOnly});
                                 },
                                 [this] { ++pinClears_; }});
  }

  std::unique_ptr<Device> device_;
  // The force and push-only flags of each sync the service asked for, in order.
  std::vector<std::pair<bool, bool>> requests_;
  // Log lines since the set-up, or since a test last cleared them.
  std::vector<std::string> lines_;
  int pinClears_ = 0;
};

// Each wait() covers the write on the device, which can be checked at once. The backend follows on
// its own, hence awaitBackend() before its row is compared.
TEST_F(SchedulingJobsTest, DatesAndStatusesLandHereAtOnceAndOnTheBackendSoonAfter) {
  pulledJob("JOB-S");
  auto svc = serviceOn(nullptr);
  const DateTime when = DateTime::local(2027, 1, 5, 9, 30);

  wait(svc->updateScheduledDate("JOB-S", when, "Scheduled"));
  sqlite::Row row = local("JOB-S");
  EXPECT_EQ(row["scheduled_date"], sqlite::Value(when.microsecondsSinceEpoch()));
  EXPECT_EQ(row["status"], sqlite::Value("Scheduled"));
  // The row stays marked as unsent, so that a sync pass can still carry the change if the direct
  // write fails.
  EXPECT_EQ(row["synced"], sqlite::Value(0));
  EXPECT_EQ(pinClears_, 1);
  const std::string us = std::to_string(when.microsecondsSinceEpoch());
  awaitBackend("JOB-S", [&](const Json& j) { return j["us"] == us; });
  EXPECT_EQ(backendJob("JOB-S")["status"], "Scheduled");

  // Without a status only the date is sent: the backend keeps its own status.
  sql("update public.jobs set status = 'in_progress' where job_id = 'JOB-S'");
  // 26 hours after 5 January 09:30 is 6 January 11:30, so both the day and the time of day change.
  const DateTime later = when.add(std::chrono::hours(26));
  wait(svc->updateScheduledDate("JOB-S", later));
  // The status is left alone on the device too, so the two sides now differ: "Scheduled" here and
  // "in_progress" there.
  EXPECT_EQ(local("JOB-S")["status"], sqlite::Value("Scheduled"));
  const std::string laterUs = std::to_string(later.microsecondsSinceEpoch());
  awaitBackend("JOB-S", [&](const Json& j) { return j["us"] == laterUs; });
  EXPECT_EQ(backendJob("JOB-S")["status"], "in_progress");

  // Called without a status, the method cancels the job.
  wait(svc->updateJobStatus("JOB-S"));
  EXPECT_EQ(local("JOB-S")["status"], sqlite::Value("Cancelled"));
  awaitBackend("JOB-S", [](const Json& j) { return j["status"] == "Cancelled"; });
  // A write that fails asks for a sync and logs only when it ends. The two empty lists below
  // therefore prove something only after the last background write is done.
  wait(svc->backgroundWritesDone());
  EXPECT_TRUE(requests_.empty());
  EXPECT_TRUE(lines_.empty());
}

// Each case makes the service's direct write impossible in its own way, then lets a real
// JobAutoSyncService do the work the service asked for. The change has to be on the device from
// the start and on the backend at the end.
TEST_F(SchedulingJobsTest, NoBackendIdOrAnUnreachableBackendAsksForAForcedPushOnlySync) {
  struct Case {
    const char* name;
    // False gives a port that refuses connections, true one that accepts them and stays silent.
    std::optional<bool> deadPortListening;  // none: the backend itself
    bool statusOnly;
  };
  // In each case the job is on the device only. The first case reaches the backend and finds no
  // id, while the other three fail before they can learn that.
  const Case cases[] = {{"not on the backend yet", std::nullopt, false},
                        {"backend stopped", false, false},
                        {"backend hangs", true, false},
                        {"status, backend stopped", false, true}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string jobId = "JOB-OFF-" + std::to_string(++n);
    localJob(jobId, "Pending", 0);
    // lines_ belongs to the fixture and would otherwise still hold the previous case's failure.
    lines_.clear();
    // Time moves only through advance() from here on, so neither the time limit nor the debounce
    // costs the test real seconds.
    base::FakeClock clock;
    std::unique_ptr<DeadPort> port;
    std::shared_ptr<supabase::SupabaseClient> away;
    if (c.deadPortListening) {
      port = std::make_unique<DeadPort>(*c.deadPortListening);
      away = supabase::SupabaseClient::create(port->url(), env_.anonKey);
    }
    // pulls would show a pass that does more than push, and asked counts how often the service
    // called the sync hook.
    int pulls = 0, asked = 0;
    // The real background pass, pushing this device's jobs to the backend.
    JobAutoSyncService sync(JobAutoSyncService::Hooks{
        [] { return true; },
        {[this]() -> base::Future<void> { co_await syncLocalJobsToSupabase(device_->ctx()); }},
        {[&pulls]() -> base::Future<void> {
          ++pulls;
          co_return;
        }},
        {},
        {}});
    // Only the service gets the dead client. The sync above uses the device's own context, so its
    // push reaches the backend even while the service's write cannot.
    SchedulingService svc(SchedulingService::Hooks{[this, away] {
                                                     SyncContext ctx = device_->ctx();
                                                     if (away) ctx.client = away;
                                                     return base::Future<SyncContext>::ready(ctx);
                                                   },
                                                   [&sync, &asked](bool force, bool pushOnly) {
                                                     ++asked;
                                                     sync.requestSync(force, pushOnly);
                                                   },
                                                   {}});

    const DateTime when = DateTime::local(2027, 2, 1, 8, 0);
    if (c.statusOnly)
      wait(svc.updateJobStatus(jobId, "Scheduled"));
    else
      wait(svc.updateScheduledDate(jobId, when, "Scheduled"));
    EXPECT_EQ(local(jobId)["status"], sqlite::Value("Scheduled"));
    EXPECT_EQ(local(jobId)["synced"], sqlite::Value(0));
    // The two operations log under different prefixes, so the check also shows which of them
    // failed.
    const std::string line = c.statusOnly ? "SchedulingService._pushJobStatusToCloud: "
                                          : "SchedulingService._pushScheduledDateToCloud: ";
    if (c.deadPortListening.value_or(false)) {
      // Nothing answers: the limit gives up after five seconds.
      for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
      // The turns of the loop above let the request start and set its timer before the clock
      // moves; a timer set later would count from the later time. At 4999 ms nothing may have
      // happened yet, and the one millisecond that follows completes the 5000.
      clock.advance(std::chrono::milliseconds(4999));
      EXPECT_FALSE(logged(line));
      EXPECT_EQ(asked, 0);
      clock.advance(std::chrono::milliseconds(1));
    }
    while (asked == 0) g_main_context_iteration(nullptr, TRUE);
    // One failed write leads to one request, not to one for each step that failed.
    EXPECT_EQ(asked, 1);
    // A job the backend does not know is no error.
    EXPECT_EQ(logged(line), c.deadPortListening.has_value());

    // The pass runs after its debounce, pushes only, and carries the row to the backend.
    if (away) away->dispose();
    // The pass is not running during the debounce either, so the loop below also waits for a good
    // pass to be recorded. With isRunning() alone it could end before the pass had begun.
    clock.advance(JobAutoSyncService::kDebounce);
    while (sync.isRunning() || !sync.lastGoodPass()) g_main_context_iteration(nullptr, TRUE);
    EXPECT_EQ(pulls, 0);
    const std::string us = std::to_string(when.microsecondsSinceEpoch());
    awaitBackend(jobId, [&](const Json& j) {
      // The status-only case never sets a date, so there the date is not compared.
      return j["status"] == "Scheduled" && (c.statusOnly || j["us"] == us);
    });
    // The pass marks the row as sent, which the direct write had not been able to achieve.
    EXPECT_EQ(local(jobId)["synced"], sqlite::Value(1));
    // The service, the port and the clock are locals of this iteration, so no write may still be
    // running when they are destroyed.
    wait(svc.backgroundWritesDone());
  }
}

// Bob is on the job before the replacement and is also the one asked for. The row that remains
// still has to be new, and Ann's has to be gone.
TEST_F(SchedulingJobsTest, ReplacingLeavesExactlyTheNewAssignment) {
  const std::int64_t job = pulledJob("JOB-T");
  const std::int64_t ann = technician("Ann"), bob = technician("Bob");
  for (std::int64_t tech : {ann, bob})
    sql("insert into public.job_technicians (organization_id, job_id, technician_id) "
        "values ($1, $2, $3)",
        {org_, std::to_string(job), std::to_string(tech)});
  auto svc = serviceOn(nullptr);
  // The ids are cast to text so that they compare as strings with std::to_string().
  auto assignments = [&] {
    return sql(
        "select id::text, technician_id::text, job_technician_id from public.job_technicians "
        "where job_id = $1",
        {std::to_string(job)});
  };

  // The two old rows go in one delete: the read, the delete and the insert.
  int requests = 0;
  // The observer is shared by the whole process and refers to a local counter. It is removed right
  // after the call, before other requests could be counted or the counter go out of scope.
  http::HttpClient::setRequestObserver([&requests] {
    ++requests;
    return http::HttpClient::RequestWatch{};
  });
  wait(svc->replaceTechnicianAssignment(job, bob));
  http::HttpClient::setRequestObserver({});
  EXPECT_EQ(requests, 3);
  Json rows = assignments();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["technician_id"], std::to_string(bob));
  // The text key is made up by the service, since the rows inserted by this test's own SQL give
  // none.
  EXPECT_EQ(rows[0]["job_technician_id"].get<std::string>().rfind("jt_", 0), 0u);

  // The same technician again still makes a new row.
  wait(svc->replaceTechnicianAssignment(job, bob));
  Json again = assignments();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0]["technician_id"], std::to_string(bob));
  // A different id shows that the row was deleted and inserted again, not kept or updated.
  EXPECT_NE(again[0]["id"], rows[0]["id"]);
}

// JOB-X does exist on the backend, but in a second organization made for the same email. It must
// be as unknown as JOB-NONE, which exists nowhere, so the lookup has to filter by organization and
// not by job_id alone. An empty job id gives no id either.
TEST_F(SchedulingJobsTest, TheBackendIdIsFoundOnlyForThisOrganizationsJob) {
  const std::int64_t id = pulledJob("JOB-R");
  const std::string other = supabase::testing::organizationOwnedBy(env_, email_, "Other Co");
  sql("insert into public.jobs (organization_id, job_id, title) values ($1, 'JOB-X', 'x')",
      {other});
  auto svc = serviceOn(nullptr);
  EXPECT_EQ(wait(svc->resolveSupabaseJobId("JOB-R")), id);
  EXPECT_EQ(wait(svc->resolveSupabaseJobId("JOB-X")), std::nullopt);
  EXPECT_EQ(wait(svc->resolveSupabaseJobId("JOB-NONE")), std::nullopt);
  EXPECT_EQ(wait(svc->resolveSupabaseJobId("")), std::nullopt);
}

TEST_F(SchedulingJobsTest, DaysWithJobsReadBothUnitsAndGiveTheStartOfALongJob) {
  auto at = [](int month, int day, int hour = 0, int minute = 0) {
    return DateTime::local(2027, month, day, hour, minute);
  };
  // A job without an end stores 0 here, not NULL, and still has to be found by its start.
  auto add = [&](const std::string& id, std::int64_t scheduled, std::int64_t end = 0) {
    device_->db()
        .insert("local_jobs", {{"job_Id", id},
                               {"title", id},
                               {"scheduled_date", scheduled},
                               {"scheduled_end_date", end},
                               {"synced", 1}})
        .get();
  };
  // The same column holds either unit. For March 2027 the stored number is about 1.8 million
  // million in milliseconds and a thousand times that in microseconds.
  add("ms", at(3, 10, 14).millisecondsSinceEpoch());
  add("us-midnight", at(3, 11).microsecondsSinceEpoch());
  add("last-evening", at(3, 31, 23, 30).microsecondsSinceEpoch());
  // Starts before March but runs into it, to 2 March 17:00. It counts for the month and is
  // reported once, under 27 February, with none of the later days it covers.
  add("three-days", at(2, 27, 8).microsecondsSinceEpoch(), at(3, 2, 17).microsecondsSinceEpoch());
  // One minute before the range, and with no end that would reach into it.
  add("before", at(2, 28, 23, 59).microsecondsSinceEpoch());
  // Exactly on the upper bound, which is not part of the range.
  add("at-the-end", at(4, 1).microsecondsSinceEpoch());
  auto svc = serviceOn(nullptr);

  // The bounds are given later one first, and the result is still that of 1 March up to 1 April.
  const auto days = wait(svc->getDaysWithJobs(at(4, 1), at(3, 1)));
  EXPECT_EQ(days, (std::set<DateTime>{at(2, 27), at(3, 10), at(3, 11), at(3, 31)}));
  // Each day comes back as local midnight, so "ms" at 14:00 and "last-evening" at 23:30 lose their
  // time of day.
  for (const auto& d : days) EXPECT_EQ(d.hour() * 60 + d.minute(), 0);
}

TEST_F(SchedulingJobsTest, ACrewKeepsDistinctWantedIdsEachWithItsOwnRowKey) {
  const std::int64_t job = pulledJob("JOB-CREW");
  const std::int64_t cy = technician("Cy"), ann = technician("Ann"), bob = technician("Bob");
  auto svc = serviceOn(nullptr);
  // Zero and the negative id are dropped and the repeated one counts once, so four entries leave a
  // crew of one.
  EXPECT_EQ(wait(svc->setTechnicianIdsForJob(job, {0, -1, cy, cy})), 1);
  EXPECT_EQ(crewOf(job), (std::vector<std::string>{"Cy"}));

  // Rows made in one loop, within one millisecond, still get keys of their own.
  EXPECT_EQ(wait(svc->setTechnicianIdsForJob(job, {ann, bob, cy})), 3);
  const Json rows =
      sql("select id::text, job_technician_id from public.job_technicians where job_id = $1",
          {std::to_string(job)});
  std::set<std::string> keys;
  for (const auto& row : rows) keys.insert(row["job_technician_id"].get<std::string>());
  EXPECT_EQ(keys.size(), 3u);
  EXPECT_EQ(crewOf(job), (std::vector<std::string>{"Ann", "Bob", "Cy"}));

  // The argument is the id of the assignment row, not of the technician. The query has no order,
  // so any of the three may go and only the number left is checked.
  wait(svc->removeAssignment(idOf(rows)));
  EXPECT_EQ(crewOf(job).size(), 2u);
}

// Which jobs are on the day, and the clients' names, come from the device. The backend adds the
// job's id, its planning status and its crew. Each job seeded below has one peculiarity, checked
// by its id further down.
TEST_F(SchedulingJobsTest, TheDayIsTheDevicesJobsWithTheBackendsCrewPlanningAndShop) {
  auto at = [](int day, int hour, int minute = 0) {
    return DateTime::local(2027, 3, day, hour, minute);
  };
  const std::int64_t ann = technician("Ann"), bob = technician("Bob");
  // An inactive technician can still be assigned to a job. The board then keeps the id but gives
  // no name.
  const std::int64_t gone =
      idOf(sql("insert into public.technicians (organization_id, full_name, is_active) "
               "values ($1, 'Gone', false) returning id",
               {org_}));
  device_->db()
      .rawInsert("INSERT INTO local_clients (client_id, synced) VALUES ('C-NONAME', 1)")
      .get();

  // Tuesday 9 March 2027.
  dayJob("B-crew", at(9, 10).microsecondsSinceEpoch(), {{"estimated_hours", 2.5}});
  const std::int64_t crew = backendJobFor("B-crew");
  sql("update public.jobs set planning_status = 'at_risk' where id = $1", {std::to_string(crew)});
  // Bob goes first although Ann comes first by name and was created earlier, so the board can only
  // find Bob by the order of assignment.
  assign(crew, bob);
  assign(crew, ann);
  dayJob("B-inactive", at(9, 11).microsecondsSinceEpoch());
  assign(backendJobFor("B-inactive"), gone);
  // This job has no backend row, so it has to appear without a backend id or technician and with
  // planning "unknown".
  dayJob("B-local", at(9, 12).microsecondsSinceEpoch(), {{"estimated_hours", "abc"}});
  dayJob("B-ms", at(9, 14).millisecondsSinceEpoch(), {{"estimated_hours", "1.25"}});
  // Neither its start nor its end falls on the 9th, but the time between them covers that day.
  dayJob("B-long", at(8, 8).microsecondsSinceEpoch(),
         {{"scheduled_end_date", at(10, 17).microsecondsSinceEpoch()}});
  // Quotes, commas and parentheses also separate values in a filter list, so this id finds its
  // backend row only if it is sent as one quoted value.
  const std::string odd = "O'Brien \"50%\", (a,b)";
  dayJob(odd, at(9, 15).microsecondsSinceEpoch());
  const std::int64_t oddId = backendJobFor(odd);
  // An empty client id reads "No client". An id the device does not have, and a client without a
  // name, both read "Unknown client".
  dayJob("B-noclient", at(9, 16).microsecondsSinceEpoch(), {{"client_id", ""}});
  dayJob("B-unknown", at(9, 17).microsecondsSinceEpoch(), {{"client_id", "C-404"}});
  dayJob("B-noname", at(9, 18).microsecondsSinceEpoch(), {{"client_id", "C-NONAME"}});
  // Midnight belongs to the day it begins, so this one is on the 10th; the next job misses the 9th
  // by a minute on the other side.
  dayJob("B-next", at(10, 0).microsecondsSinceEpoch());
  dayJob("B-before", at(8, 23, 59).microsecondsSinceEpoch());
  // A job without a date is on no day.
  device_->db()
      .insert("local_jobs", {{"job_Id", "B-undated"}, {"title", "x"}, {"synced", 1}})
      .get();
  auto svc = serviceOn(nullptr);

  // Any time of day selects the whole calendar day.
  const auto entries = wait(svc->getDispatchBoardForDay(at(9, 13, 45)));
  // The order is that of the real start: B-long began the day before and leads. B-ms stands
  // between 12:00 and 15:00 although its stored number is far smaller than its neighbours', so the
  // units are made equal before sorting.
  EXPECT_EQ(idsOf(entries),
            (std::vector<std::string>{"B-long", "B-crew", "B-inactive", "B-local", "B-ms", odd,
                                      "B-noclient", "B-unknown", "B-noname"}));
  auto e = byJob(entries);
  EXPECT_EQ(e.at("B-crew").supabaseJobId, crew);
  EXPECT_EQ(e.at("B-crew").planningStatus, "at_risk");
  EXPECT_EQ(e.at("B-crew").technicianId, bob);  // the first assigned
  EXPECT_EQ(e.at("B-crew").technicianName, "Bob");
  EXPECT_EQ(e.at("B-crew").estimatedHours, 2.5);
  EXPECT_EQ(e.at("B-crew").clientName, "Ann");
  EXPECT_EQ(e.at("B-crew").status, "Pending");
  EXPECT_EQ(e.at("B-inactive").technicianId, gone);
  EXPECT_EQ(e.at("B-inactive").technicianName, std::nullopt);
  EXPECT_EQ(e.at("B-inactive").planningStatus, "unknown");
  EXPECT_EQ(e.at("B-local").supabaseJobId, std::nullopt);
  EXPECT_EQ(e.at("B-local").technicianId, std::nullopt);
  EXPECT_EQ(e.at("B-local").planningStatus, "unknown");
  EXPECT_EQ(e.at("B-local").estimatedHours, std::nullopt);
  EXPECT_EQ(e.at("B-ms").scheduledAt, at(9, 14));
  EXPECT_EQ(e.at("B-ms").estimatedHours, 1.25);
  // The job's true start is shown, not the beginning of the day asked for.
  EXPECT_EQ(e.at("B-long").scheduledAt, at(8, 8));
  EXPECT_EQ(e.at(odd).supabaseJobId, oddId);
  EXPECT_EQ(e.at("B-noclient").clientName, "No client");
  EXPECT_EQ(e.at("B-unknown").clientName, "Unknown client");
  EXPECT_EQ(e.at("B-noname").clientName, "Unknown client");
  EXPECT_TRUE(lines_.empty());

  // Without the backend a day with jobs fails: without its crew it would read as unassigned.
  DeadPort port(false);
  auto away = supabase::SupabaseClient::create(port.url(), env_.anonKey);
  auto offline = serviceOn(away);
  EXPECT_ANY_THROW(wait(offline->getDispatchBoardForDay(at(9, 1))));

  // A day without jobs asks nothing of the backend.
  lines_.clear();
  EXPECT_TRUE(wait(offline->getDispatchBoardForDay(at(20, 12))).empty());
  // Only the board's own lines count: the dead client's other work may still log meanwhile.
  EXPECT_FALSE(logged("SchedulingService")) << lines_.front();
  away->dispose();
}

// 14 March 2027 is a Sunday and closes the week of Monday the 8th. The Sunday before and the
// Monday after lie just outside, and a week counted from Sunday would give a different list.
TEST_F(SchedulingJobsTest, AWeekAskedForWithItsSundayRunsFromItsMonday) {
  for (const auto& [id, day] : std::vector<std::pair<std::string, int>>{
           {"W-sun-before", 7}, {"W-mon", 8}, {"W-wed", 10}, {"W-sun", 14}, {"W-mon-after", 15}})
    dayJob(id, DateTime::local(2027, 3, day, 9).microsecondsSinceEpoch());
  auto svc = serviceOn(nullptr);
  EXPECT_EQ(idsOf(wait(svc->getDispatchBoardForWeek(DateTime::local(2027, 3, 14, 20)))),
            (std::vector<std::string>{"W-mon", "W-wed", "W-sun"}));
}

// Clock changes: the New York days of 23 and 25 hours.
TEST_F(SchedulingJobsTest, JobsAtTheEdgesOfAClockChangeDayAreOnTheirOwnDateOnly) {
  const char* was = std::getenv("TZ");
  // The value is copied, because setenv() may invalidate the pointer getenv() returned.
  const std::optional<std::string> saved = was ? std::optional<std::string>(was) : std::nullopt;
  setenv("TZ", "America/New_York", 1);
  tzset();
  auto svc = serviceOn(nullptr);
  // In 2026 the clocks go forward on 8 March and back on 1 November. Adding a fixed 24 hours to
  // midnight would end the first day at 01:00 on the 9th and take in its 00:30 job; it would end
  // the second at 23:00 and lose its own 23:30 job.
  for (const auto& [month, day] : std::vector<std::pair<int, int>>{{3, 8}, {11, 1}}) {
    SCOPED_TRACE(std::to_string(month) + "/" + std::to_string(day));
    for (int d = day - 1; d <= day + 1; ++d)
      for (const auto& [h, m] : std::vector<std::pair<int, int>>{{0, 30}, {23, 30}})
        dayJob("DST-" + std::to_string(month) + "-" + std::to_string(d) + "-" + std::to_string(h),
               DateTime::local(2026, month, d, h, m).microsecondsSinceEpoch());
    // The days on either side are asked for too, since a job put on the wrong date would show up
    // there.
    for (int d = day - 1; d <= day + 1; ++d) {
      const std::string prefix = "DST-" + std::to_string(month) + "-" + std::to_string(d) + "-";
      EXPECT_EQ(idsOf(wait(svc->getDispatchBoardForDay(DateTime::local(2026, month, d, 12)))),
                (std::vector<std::string>{prefix + "0", prefix + "23"}))
          << d;
    }
  }
  // The zone applies to the whole process and later tests read it. A variable that was not set is
  // removed again, because an empty TZ does not mean the same as none.
  if (saved)
    setenv("TZ", saved->c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST_F(SchedulingJobsTest, MovingAJobKeepsTheRestOfItsCrew) {
  const std::int64_t ann = technician("Ann"), bob = technician("Bob"), cy = technician("Cy"),
                     dan = technician("Dan");
  dayJob("M-1", DateTime::local(2027, 4, 5, 9).microsecondsSinceEpoch());
  const std::int64_t job = backendJobFor("M-1");
  for (auto tech : {ann, bob, cy}) assign(job, tech);
  auto svc = serviceOn(nullptr);
  auto entry = [&] { return wait(svc->getDispatchBoardForDay(DateTime::local(2027, 4, 5))); };
  // This entry is kept and passed to each move below, although the job itself changes. Its
  // technician stays Ann, the one a move may replace.
  const DispatchBoardEntry first = entry().at(0);
  ASSERT_EQ(first.technicianId, ann);

  // To the same technician, or to one already on the crew: only the date changes.
  for (auto tech : {ann, cy}) {
    wait(svc->moveJobOnDispatchBoard(first, DateTime::local(2027, 4, 5, 11), tech));
    EXPECT_EQ(crewOf(job), (std::vector<std::string>{"Ann", "Bob", "Cy"}));
  }
  // The job was "Pending" on the board, so moving it also schedules it.
  EXPECT_EQ(local("M-1")["status"], sqlite::Value("Scheduled"));
  EXPECT_EQ(local("M-1")["scheduled_date"],
            sqlite::Value(DateTime::local(2027, 4, 5, 11).microsecondsSinceEpoch()));

  // Another technician takes the entry's one's place.
  wait(svc->moveJobOnDispatchBoard(first, DateTime::local(2027, 4, 6, 8), dan));
  EXPECT_EQ(crewOf(job), (std::vector<std::string>{"Bob", "Cy", "Dan"}));

  // Unassigning wins over the technician passed with it, and it empties the crew instead of taking
  // out one person.
  wait(svc->moveJobOnDispatchBoard(first, DateTime::local(2027, 4, 6, 8), dan, /*unassign=*/true));
  EXPECT_TRUE(crewOf(job).empty());
  wait(svc->backgroundWritesDone());
}

TEST_F(SchedulingJobsTest, TheTechniciansDayShowsTheirOwnJobsAndStandsWithoutTheBackend) {
  const std::string me = sql("select id::text from auth.users where email = $1", {email_})[0]["id"];
  const std::int64_t mine = technician("Me"), other = technician("Other");
  // This link from the technician row to the signed-in user is how the service can tell which jobs
  // are the user's own.
  sql("update public.technicians set user_id = $1::uuid where id = $2::bigint",
      {me, std::to_string(mine)});
  // load() is given no date, so the jobs are placed relative to the real today: 30 hours after
  // midnight is 06:00 tomorrow, and 54 hours is 06:00 the day after.
  const DateTime today = localMidnight(DateTime::now());
  dayJob("TD-mine", today.add(std::chrono::hours(8)).microsecondsSinceEpoch(),
         {{"status", "Scheduled"}});
  assign(backendJobFor("TD-mine"), mine);
  dayJob("TD-theirs", today.add(std::chrono::hours(9)).microsecondsSinceEpoch(),
         {{"status", "complete"}});
  assign(backendJobFor("TD-theirs"), other);
  // Not on the backend, so no crew can say whose it is, and it is shown as the user's.
  dayJob("TD-local", today.add(std::chrono::hours(10)).microsecondsSinceEpoch(),
         {{"status", "Completed"}, {"estimated_hours", "abc"}});
  dayJob("TD-tomorrow", today.add(std::chrono::hours(30)).microsecondsSinceEpoch(),
         {{"status", "canceled"}});
  dayJob("TD-later", today.add(std::chrono::hours(54)).microsecondsSinceEpoch(),
         {{"status", "In Progress"}});
  auto serviceWith = [&](std::shared_ptr<supabase::SupabaseClient> client) {
    return TechnicianTodayDataService(
        TechnicianTodayDataService::Hooks{[this, client] {
                                            SyncContext c = device_->ctx();
                                            if (client) c.client = client;
                                            return base::Future<SyncContext>::ready(c);
                                          },
                                          [] { return true; }});
  };
  auto cardIds = [](const TechnicianTodayData& d) {
    std::vector<std::string> ids;
    for (const auto& j : d.jobs) ids.push_back(j.jobId);
    return ids;
  };

  const TechnicianTodayData day = wait(serviceWith(nullptr).load());
  // The job assigned to someone else is left out, and tomorrow's and later jobs get no card.
  EXPECT_EQ(cardIds(day), (std::vector<std::string>{"TD-mine", "TD-local"}));
  EXPECT_EQ(day.assignedCount, 2);
  // The open count reaches past today, to TD-later. "Completed" and "canceled" are closed, so
  // TD-local and TD-tomorrow do not count.
  EXPECT_EQ(day.openJobCount, 2);  // "Scheduled" and "In Progress"
  EXPECT_EQ(day.jobs[1].estimatedHours, std::nullopt);
  EXPECT_TRUE(lines_.empty());

  // Without the backend the jobs are still today's, each counted as the user's.
  testing::FaultProxy proxy(env_.url);
  // The sign-in goes through while the proxy still forwards. Refusing from the start would leave a
  // client without a user, which is a different situation from losing the backend afterwards.
  auto away = supabase::SupabaseClient::create(proxy.url(), env_.anonKey);
  wait(away->auth().signInWithPassword(email_, testing::kDevicePassword));
  proxy.policy = [](const testing::ProxyRequest&) { return testing::FaultProxy::Step::kRefuse; };
  const TechnicianTodayData alone = wait(serviceWith(away).load());
  // Without the crews TD-theirs cannot be told apart from the user's jobs, so it is shown and
  // counted. The open count stays at 2 because that job is complete.
  EXPECT_EQ(cardIds(alone), (std::vector<std::string>{"TD-mine", "TD-theirs", "TD-local"}));
  EXPECT_EQ(alone.assignedCount, 3);
  EXPECT_EQ(alone.openJobCount, 2);
  EXPECT_TRUE(logged("TechnicianTodayDataService error: "));
  away->dispose();
}

// The crew and ids of a day this large have to be fetched in several requests. A group that was
// missed or cut short would leave some jobs without a backend id or technician, which the loop at
// the end checks job by job.
TEST_F(SchedulingJobsTest, ADayOfMoreJobsThanOneRequestNamesFindsEveryOne) {
  const std::int64_t ann = technician("Ann");
  sql("insert into public.jobs (organization_id, job_id, title) "
      "select $1, 'MANY-' || g, 'x' from generate_series(1, 230) g",
      {org_});
  sql("insert into public.job_technicians (organization_id, job_id, technician_id) "
      "select $1, id, $2::bigint from public.jobs where organization_id = $1 and job_id like "
      "'MANY-%'",
      {org_, std::to_string(ann)});
  // The starts run minute by minute from 06:01 to 09:50, so the whole set falls on one day.
  for (int i = 1; i <= 230; ++i)
    dayJob("MANY-" + std::to_string(i),
           DateTime::local(2027, 9, 1, 6).add(std::chrono::minutes(i)).microsecondsSinceEpoch());
  auto svc = serviceOn(nullptr);
  const auto entries = wait(svc->getDispatchBoardForDay(DateTime::local(2027, 9, 1)));
  ASSERT_EQ(entries.size(), 230u);
  for (const auto& e : entries) {
    EXPECT_TRUE(e.supabaseJobId) << e.jobId;
    EXPECT_EQ(e.technicianName, "Ann") << e.jobId;
  }
}

}  // namespace
}  // namespace app
