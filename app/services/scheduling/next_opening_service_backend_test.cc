// The next-opening inputs read from the local backend and the device, the on-call windows, and
// an opening written back onto a job.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/custom_code/actions/testing/device_backend_test.h"
#include "app/custom_code/actions/testing/fault_proxy.h"
#include "app/custom_code/actions/testing/sync_devices.h"
#include "app/services/scheduling/next_opening_service.h"
#include "app/services/scheduling/scheduling_service.h"
#include "base/testing/scoped_time_zone.h"

namespace app {
namespace {

using base::DateTime;
using base::Json;
using supabase::testing::wait;
using testing::Device;

// Runs the next-opening search, the on-call windows and the writing of an opening against a real
// local backend and a simulated device. The fixture seeds backend rows through SQL and device rows
// through the device's database, then calls the service and compares what comes back with
// hand-worked instants. The service holds a reference to the scheduling service, which asks the
// current device for its context whenever it needs one, so the three are swapped and torn down in
// a fixed order. Two plain tests need neither backend nor device, because they call static
// functions on literal data.
class NextOpeningServiceTest : public testing::DeviceBackendTest {
 protected:
  NextOpeningServiceTest()
      : DeviceBackendTest(
            {.tag = "nextopen", .organization = "Open Co", .otherOrganization = true}) {}

  void SetUp() override {
    DeviceBackendTest::SetUp();
    // The base set-up can skip or fail, but that only ends the base method. Without this check the
    // lines below would run with no organization or backend behind them.
    if (IsSkipped() || HasFatalFailure()) return;
    // With the shop's zone set to UTC, a rule's 09:00 and an instant's 09:00 UTC are the same, so
    // the expected values need no conversion.
    sql("update public.organizations set booking_timezone = 'UTC' where id = $1", {org_});
    useDevice(ownerDevice({"local_jobs", "local_clients"}));
  }
  void TearDown() override {
    // Writes to the backend may still be running when a test body ends. They use the scheduling
    // service and the device, so they must finish before either goes away.
    if (scheduling_) wait(scheduling_->backgroundWritesDone());
    // The service goes first because it keeps a reference to the scheduling service.
    service_.reset();
    scheduling_.reset();
  }

  // Puts the fixture on another device, also in the middle of a test. Pending writes of the old
  // device finish first, since the context hook reads device_ at the time of the call and would
  // otherwise hand them the new device's context.
  void useDevice(std::unique_ptr<Device> device) {
    if (scheduling_) wait(scheduling_->backgroundWritesDone());
    service_.reset();
    device_ = std::move(device);
    // The context is always ready at once, and the other two hooks do nothing.
    scheduling_ = std::make_unique<SchedulingService>(SchedulingService::Hooks{
        [this] { return base::Future<SyncContext>::ready(device_->ctx()); }, [](bool, bool) {},
        [] {}});
    service_ = std::make_unique<NextOpeningService>(*scheduling_);
  }

  std::string newUserId() { return sql("select gen_random_uuid()::text as u")[0]["u"]; }
  // Adds a booking rule. No technician is sent as an empty text, which nullif turns into NULL, a
  // rule for the whole shop. The active argument is joined into the statement itself, so it has to
  // be an SQL literal such as true or false.
  void rule(int weekday, const std::string& start, const std::string& end,
            std::optional<std::int64_t> tech = std::nullopt, const std::string& active = "true") {
    sql("insert into public.booking_availability_rules "
        "(organization_id, weekday, starts_at, ends_at, technician_id, active) "
        "values ($1, $2::int, $3::time, $4::time, nullif($5, '')::bigint, " +
            active + ")",
        {org_, std::to_string(weekday), start, end, tech ? std::to_string(*tech) : ""});
  }
  // Returns the row's numeric id, which is what crew, requirement and truck rows refer to, and not
  // the business id passed in. Empty hours are stored as NULL, a job without an estimate.
  std::int64_t backendJob(const std::string& jobId, const DateTime& start,
                          const std::string& hours = "", const std::string& status = "Scheduled") {
    return idOf(
        sql("insert into public.jobs (organization_id, job_id, title, status, scheduled_date, "
            "estimated_hours) values ($1, $2, 'Boiler', $3, $4::timestamptz, "
            "nullif($5, '')::double precision) returning id",
            {org_, jobId, status, start.toUtc().toIso8601String(), hours}));
  }
  std::int64_t station(const std::string& name) {
    return idOf(
        sql("insert into public.org_resources (organization_id, name) values ($1, $2) "
            "returning id",
            {org_, name}));
  }
  std::int64_t truck(const std::string& name) {
    return idOf(
        sql("insert into public.fleet_vehicles (organization_id, nickname) values ($1, "
            "$2) returning id",
            {org_, name}));
  }
  // Writes a job straight into the device's table, bypassing the service. The date is stored as
  // microseconds since the epoch and the resources as JSON text; synced 0 marks a change that the
  // backend does not have yet.
  void localJob(const std::string& jobId, const DateTime& start, double hours,
                const std::string& resources, int synced = 0) {
    device_->db()
        .insert("local_jobs", {{"job_Id", jobId},
                               {"title", "Local"},
                               {"status", "Scheduled"},
                               {"organization_id", org_},
                               {"scheduled_date", start.microsecondsSinceEpoch()},
                               {"estimated_hours", hours},
                               {"assigned_resources", resources},
                               {"synced", synced}})
        .get();
  }

  NextOpeningRequest request(const DateTime& from, std::vector<AssignedResource> resources = {},
                             std::optional<std::string> jobId = std::nullopt,
                             std::optional<double> hours = std::nullopt, bool emergency = false) {
    return wait(service_->request(std::move(resources), emergency, hours, from, jobId));
  }
  std::optional<NextOpening> find(const DateTime& from,
                                  std::vector<AssignedResource> resources = {},
                                  std::optional<std::string> jobId = std::nullopt,
                                  std::optional<double> hours = std::nullopt,
                                  bool emergency = false) {
    return wait(service_->find(std::move(resources), emergency, hours, from, jobId));
  }

  // Members are destroyed in reverse order, so even without TearDown the service would go before
  // the scheduling service and the device last.
  std::unique_ptr<Device> device_;
  std::unique_ptr<SchedulingService> scheduling_;
  std::unique_ptr<NextOpeningService> service_;
};

// Monday 1 March 2027, in UTC (the organization's zone unless a test says otherwise).
const DateTime kMonday = DateTime::utc(2027, 3, 1);

TEST_F(NextOpeningServiceTest, OpenHoursComeFromTheActiveRules) {
  technician("Ann");
  // The request reports no hours when there are no rules. The default week is filled in later, by
  // the search, as the find below shows.
  EXPECT_TRUE(request(kMonday.add(std::chrono::hours(8))).hours.empty());
  // No rules: the default week, Monday 08:00 in the shop's zone.
  auto none = find(kMonday.add(std::chrono::hours(6)));
  ASSERT_TRUE(none);
  // The search begins at 06:00 and has to wait two hours for the default opening time.
  EXPECT_EQ(none->start, kMonday.add(std::chrono::hours(8)));

  const std::int64_t bo = technician("Bo");
  rule(1, "09:00:00", "12:00:00");
  // This inactive Wednesday rule would show up as a third window, and with other minutes than the
  // loop expects.
  rule(3, "10:00", "11:00", std::nullopt, "false");
  rule(6, "09:00", "12:00", bo);
  const auto hours = request(kMonday).hours;
  ASSERT_EQ(hours.size(), 2u);
  for (const auto& h : hours) {
    // 09:00 is 9 * 60 = 540 minutes after midnight and 12:00 is 720. Both active rules have these
    // times, so one check serves for both.
    EXPECT_EQ(h.startMinute, 540);
    EXPECT_EQ(h.endMinute, 720);
    // Weekday 6 is Bo's own rule and keeps his id; the Monday rule belongs to nobody in particular
    // and must stay without one.
    EXPECT_EQ(h.technicianId, h.weekday == 6 ? std::optional<std::int64_t>(bo) : std::nullopt);
  }
}

// Each row is parsed alone, so a rejected row cannot hide behind an accepted one. The accepted
// rows also cover loose types: a weekday as text or as 4.0, a technician id as text, and "8:30",
// which gives 8 * 60 + 30 = 510.
TEST(NextOpeningRulesTest, RulesAreReadRowByRow) {
  struct Case {
    const char* what;
    Json row;
    // Empty when the row must be left out.
    std::optional<DayWindow> window;
  } cases[] = {
      {"with seconds",
       {{"weekday", 1}, {"starts_at", "08:00:00"}, {"ends_at", "17:00:00"}},
       DayWindow{1, 480, 1020, std::nullopt}},
      {"without a leading zero",
       {{"weekday", "2"}, {"starts_at", "8:30"}, {"ends_at", "10:00"}},
       DayWindow{2, 510, 600, std::nullopt}},
      {"active null counts",
       {{"weekday", 3}, {"starts_at", "09:00"}, {"ends_at", "10:00"}, {"active", nullptr}},
       DayWindow{3, 540, 600, std::nullopt}},
      {"a technician's, id as text",
       {{"weekday", 4.0}, {"starts_at", "09:00"}, {"ends_at", "10:00"}, {"technician_id", "7"}},
       DayWindow{4, 540, 600, 7}},
      {"inactive",
       {{"weekday", 1}, {"starts_at", "09:00"}, {"ends_at", "10:00"}, {"active", false}},
       std::nullopt},
      {"ends before it starts",
       {{"weekday", 1}, {"starts_at", "17:00"}, {"ends_at", "08:00"}},
       std::nullopt},
      {"ends as it starts",
       {{"weekday", 1}, {"starts_at", "09:00"}, {"ends_at", "09:00"}},
       std::nullopt},
      {"a time without a colon",
       {{"weekday", 1}, {"starts_at", "0900"}, {"ends_at", "12:00"}},
       std::nullopt},
      {"a time that is not a number",
       {{"weekday", 1}, {"starts_at", "ab:00"}, {"ends_at", "12:00"}},
       std::nullopt},
      {"no weekday",
       {{"weekday", "abc"}, {"starts_at", "09:00"}, {"ends_at", "12:00"}},
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto got = NextOpeningService::windowsFromRules(Json::array({c.row}));
    ASSERT_EQ(got.size(), c.window ? 1u : 0u);
    // A rejected row gives an empty result, so reading got[0] below would be out of range.
    if (!c.window) continue;
    EXPECT_EQ(got[0].weekday, c.window->weekday);
    EXPECT_EQ(got[0].startMinute, c.window->startMinute);
    EXPECT_EQ(got[0].endMinute, c.window->endMinute);
    EXPECT_EQ(got[0].technicianId, c.window->technicianId);
  }
}

TEST_F(NextOpeningServiceTest, ClosuresAndApprovedDaysOffMakePeopleAway) {
  // Days off are stored per user and not per technician, so Ann and Bo need user ids for their
  // requests to be matched to them.
  const std::string annUser = newUserId(), boUser = newUserId();
  const std::int64_t ann = technician("Ann", annUser), bo = technician("Bo", boUser);
  technician("Cy");  // no sign-in user: never has days off
  // An empty technician becomes NULL, which closes the whole shop; an id closes only that person's
  // time.
  auto closure = [&](const std::string& start, const std::string& end, const std::string& tech) {
    sql("insert into public.booking_time_off (organization_id, technician_id, starts_at, ends_at) "
        "values ($1, nullif($2, '')::bigint, $3::timestamptz, $4::timestamptz)",
        {org_, tech, start, end});
  };
  closure("2027-03-01T12:00:00Z", "2027-03-01T13:00:00Z", "");
  closure("2027-03-02T08:00:00Z", "2027-03-02T17:00:00Z", std::to_string(ann));
  closure("2027-01-01T08:00:00Z", "2027-01-02T08:00:00Z", "");  // long over
  auto pto = [&](const std::string& user, const std::string& first, const std::string& last,
                 const std::string& status) {
    sql("insert into public.pto_requests (organization_id, user_id, leave_type, starts_on, "
        "ends_on, status) values ($1, $2::uuid, 'vacation', $3::date, $4::date, $5)",
        {org_, user, first, last, status});
  };
  // Still pending, so it must not take Ann away on 3 March.
  pto(annUser, "2027-03-03", "2027-03-03", "pending");
  // An automatic approval counts just like a manual one.
  pto(boUser, "2027-03-04", "2027-03-05", "auto_approved");
  pto(annUser, "2027-03-08", "2027-03-08", "approved");

  const auto r = request(kMonday);
  ASSERT_EQ(r.closures.size(), 2u);
  for (const auto& c : r.closures) {
    // The order of the closures is not fixed, so each is recognised by whether it names a
    // technician: Ann's day or the shop's hour at noon.
    if (c.technicianId)
      EXPECT_EQ(*c.technicianId, ann);
    else
      EXPECT_EQ(c.start, DateTime::utc(2027, 3, 1, 12));
  }
  ASSERT_EQ(r.daysOff.size(), 2u);
  for (const auto& d : r.daysOff) {
    if (d.technicianId == bo) {
      // Days off are calendar dates with both ends included, so Bo's two days stay 4 to 5 March
      // instead of becoming instants.
      EXPECT_EQ(d.startsOn, std::chrono::year_month_day(std::chrono::year(2027) / 3 / 4));
      EXPECT_EQ(d.endsOn, std::chrono::year_month_day(std::chrono::year(2027) / 3 / 5));
    } else {
      EXPECT_EQ(d.technicianId, ann);
      EXPECT_EQ(d.startsOn, std::chrono::year_month_day(std::chrono::year(2027) / 3 / 8));
    }
  }
}

TEST_F(NextOpeningServiceTest, OtherJobsBlockTheirCrewResourcesAndTrucks) {
  const std::int64_t ann = technician("Ann"), bo = technician("Bo");
  const std::int64_t lathe = station("Lathe"), van = truck("Van 3");
  const DateTime from = kMonday.add(std::chrono::hours(10));
  // Began 20 hours earlier and runs 30 hours: still running at the start of the search.
  const std::int64_t longJob = backendJob("J-LONG", from.subtract(std::chrono::hours(20)), "30");
  assign(longJob, ann);
  // Its 100 hours would carry it 52 hours past the start of the search, yet it must add nothing:
  // it began 48 hours earlier, further back than the search looks for running jobs.
  assign(backendJob("J-OLD", from.subtract(std::chrono::hours(48)), "100"), bo);
  // Cancelled jobs free their crew whatever the letter case and with one l or two.
  assign(backendJob("J-CAN1", from, "2", "Cancelled"), bo);
  assign(backendJob("J-CAN2", from, "2", "CANCELED"), bo);
  // No estimate is given, so the job counts as 30 minutes: it blocks from one hour to 90 minutes
  // after the start of the search.
  const std::int64_t plain = backendJob("J-PLAIN", from.add(std::chrono::hours(1)));
  assign(plain, bo);
  sql("insert into public.job_requirements (organization_id, job_id, resource_id) "
      "values ($1, $2::bigint, $3::bigint)",
      {org_, std::to_string(plain), std::to_string(lathe)});
  sql("insert into public.job_truck_assignments (organization_id, job_id, fleet_vehicle_id) "
      "values ($1, $2::bigint, $3::bigint)",
      {org_, std::to_string(plain), std::to_string(van)});
  // The job being planned, known on this device by its backend number (an imported job).
  const std::int64_t self = backendJob("J-SELF-OLD", from, "3");
  assign(self, bo);
  const std::string planned = std::to_string(self);

  const auto busy = request(from, {}, planned).busy;
  // One busy interval belongs to exactly one technician, resource or truck, and the other two ids
  // stay empty. A job with one of each therefore gives three intervals.
  struct Want {
    const char* what;
    std::optional<std::int64_t> tech, resource, truck;
    DateTime start, end;
  } want[] = {
      {"long job",
       ann,
       {},
       {},
       from.subtract(std::chrono::hours(20)),
       from.add(std::chrono::hours(10))},
      {"plain crew",
       bo,
       {},
       {},
       from.add(std::chrono::hours(1)),
       from.add(std::chrono::minutes(90))},
      {"plain station",
       {},
       lathe,
       {},
       from.add(std::chrono::hours(1)),
       from.add(std::chrono::minutes(90))},
      {"plain truck",
       {},
       {},
       van,
       from.add(std::chrono::hours(1)),
       from.add(std::chrono::minutes(90))},
  };
  // The exact count together with the search for each wanted interval rules out extras, such as
  // the old, the cancelled or the planned job, without relying on an order.
  ASSERT_EQ(busy.size(), std::size(want));
  for (const auto& w : want) {
    SCOPED_TRACE(w.what);
    EXPECT_TRUE(std::any_of(busy.begin(), busy.end(), [&](const BusyInterval& b) {
      return b.technicianId == w.tech && b.resourceId == w.resource && b.truckId == w.truck &&
             b.start == w.start && b.end == w.end;
    }));
  }
  // Planned by its business id: its own three intervals go, the other job's stay.
  const auto replanned = request(from, {}, "J-PLAIN").busy;
  // What remains is Ann's long job and Bo's J-SELF-OLD, which is now an ordinary job because
  // another one is being planned.
  ASSERT_EQ(replanned.size(), 2u);
  for (const auto& b : replanned) EXPECT_FALSE(b.resourceId || b.truckId);
}

// More jobs in the window than one answer of the server holds: each one keeps its crew busy.
TEST_F(NextOpeningServiceTest, EveryJobPastTheRowCapKeepsItsCrewBusy) {
  if (env_.rowCapUrl.empty()) GTEST_SKIP() << "BALTRUNE_ROWCAP_BACKEND_URL is not set";
  useDevice(ownerDevice({"local_jobs", "local_clients"}, env_.rowCapUrl));
  const std::int64_t ann = technician("Ann");
  const DateTime from = kMonday.add(std::chrono::hours(8));
  std::vector<DateTime> starts;
  // Creates two jobs more than the cap, so a single answer cannot hold them all. They start an
  // hour apart, so the cap has to be small enough for the last one to fall within the 30 days
  // searched.
  for (int i = 0; i <= env_.rowCap + 1; ++i) {
    starts.push_back(from.add(std::chrono::hours(i)));
    assign(backendJob("J-CAP" + std::to_string(i), starts.back(), "1"), ann);
  }
  std::vector<DateTime> busy;
  for (const auto& b : request(from).busy)
    if (b.technicianId == ann) busy.push_back(b.start);
  // Intervals come in no promised order, while starts was built in ascending order.
  std::sort(busy.begin(), busy.end(),
            [](const DateTime& a, const DateTime& b) { return a.isBefore(b); });
  // Comparing the whole lists catches a job lost between two pages as well as one read twice.
  EXPECT_EQ(busy, starts);
}

TEST_F(NextOpeningServiceTest, AnOlderBackendWithoutJobTrucksStillSearches) {
  testing::FaultProxy proxy(env_.url);
  // An empty result lets the request through to the real backend. Only a read of jobs that also
  // asks for their trucks is answered here, with PostgREST's error for an unknown relationship, so
  // a second read without trucks can succeed.
  proxy.intercept = [](const testing::ProxyRequest& r) -> std::optional<testing::ProxyAnswer> {
    if (r.target.find("/rest/v1/jobs") == std::string::npos ||
        r.target.find("job_truck_assignments") == std::string::npos)
      return std::nullopt;
    return testing::ProxyAnswer{
        400, R"({"code":"PGRST200","details":null,"hint":null,"message":"Could not find a )"
             R"(relationship between 'jobs' and 'job_truck_assignments' in the schema cache"})"};
  };
  useDevice(ownerDevice({"local_jobs"}, proxy.url()));
  const std::int64_t ann = technician("Ann");
  const std::int64_t van = truck("Van 3");
  const DateTime nine = kMonday.add(std::chrono::hours(9));
  const std::int64_t job = backendJob("J-VAN", nine, "1");
  assign(job, ann);
  // The van really is assigned at 09:00, but the device cannot learn it through the proxy.
  sql("insert into public.job_truck_assignments (organization_id, job_id, fleet_vehicle_id) "
      "values ($1, $2::bigint, $3::bigint)",
      {org_, std::to_string(job), std::to_string(van)});
  const std::vector<AssignedResource> needsVan = {{van, "Van 3", "truck"}};
  const auto found = find(nine, needsVan);
  ASSERT_TRUE(found);
  // Ann is busy at 09:00 with her own job; the truck never counts.
  EXPECT_EQ(found->start, kMonday.add(std::chrono::hours(10)));
  for (const auto& b : request(nine, needsVan).busy) EXPECT_FALSE(b.truckId);
}

TEST_F(NextOpeningServiceTest, TheDevicesUnsyncedJobsBlockTheirCrewAndResources) {
  const std::int64_t ann = technician("Ann");
  const std::int64_t lathe = station("Lathe");
  const DateTime eight = kMonday.add(std::chrono::hours(8));
  // Pushed long ago at 08:00, moved on this device to 13:00 and not pushed yet.
  assign(backendJob("J-MOVED", eight, "4"), ann);
  // The same technician and workstation for every local job below, in the JSON form in which the
  // device stores a job's resources.
  const std::string crew = R"([{"id":)" + std::to_string(ann) +
                           R"(,"name":"Ann","type":"technician"},{"id":)" + std::to_string(lathe) +
                           R"(,"name":"Lathe","type":"workstation"}])";
  localJob("J-MOVED", kMonday.add(std::chrono::hours(13)), 4, crew);
  localJob("J-NEW", eight, 2, crew);
  localJob("J-DONE", kMonday.add(std::chrono::hours(10)), 3, crew, 1);  // synced: the backend's
  // Pushed at 10:00, moved on this device to next year: the old time is free.
  assign(backendJob("J-AWAY", kMonday.add(std::chrono::hours(10)), "2"), ann);
  localJob("J-AWAY", kMonday.add(std::chrono::hours(24 * 365)), 2, crew);

  const auto found = find(eight, {{lathe, "Lathe", "workstation"}});
  ASSERT_TRUE(found);
  EXPECT_EQ(found->technicianId, ann);
  // At 08:00 Ann and the lathe are held by J-NEW until 10:00. J-MOVED now runs from 13:00 to 17:00
  // instead of 08:00 to 12:00, J-DONE is ignored as synced, and J-AWAY has left its 10:00 slot, so
  // 10:00 is the first free time.
  EXPECT_EQ(found->start, kMonday.add(std::chrono::hours(10)));
  // Planning the new job itself: it does not block itself.
  EXPECT_EQ(find(eight, {}, "J-NEW")->start, eight);
}

TEST_F(NextOpeningServiceTest, ADeviceInChicagoFindsTheSameInstantAsOneInNewYork) {
  // The spaces around the zone name are deliberate: the name must still be recognised.
  sql("update public.organizations set booking_timezone = ' America/New_York ' where id = $1",
      {org_});
  technician("Ann");
  rule(1, "09:00", "17:00");
  // 07:00 in New York on Monday 1 March 2027 (12:00 UTC is 07:00 EST).
  const DateTime from = DateTime::utc(2027, 3, 1, 12);
  std::vector<DateTime> starts;
  for (const char* zone : {"America/Chicago", "America/New_York", "Asia/Tokyo"}) {
    SCOPED_TRACE(zone);
    // Changes the local time zone for this pass only; it is restored before the next zone is set.
    base::testing::ScopedTimeZone device(zone);
    const auto found = find(from);
    ASSERT_TRUE(found);
    starts.push_back(found->start);
  }
  // New York is five hours behind UTC on this date. Had the device's zone been used, Chicago would
  // have given 15:00 UTC.
  EXPECT_EQ(starts[0], DateTime::utc(2027, 3, 1, 14));  // 09:00 in New York
  EXPECT_EQ(starts[1], starts[0]);
  EXPECT_EQ(starts[2], starts[0]);
}

TEST_F(NextOpeningServiceTest, OnCallWindowsAreListedAddedAndRemoved) {
  const std::int64_t ann = technician("Ann");
  const std::int64_t gone =
      idOf(sql("insert into public.technicians (organization_id, full_name, is_active) "
               "values ($1, 'Gone', false) returning id",
               {org_}));
  const DateTime now = DateTime::now();
  auto add = [&](std::int64_t tech, base::Duration start, base::Duration end) {
    wait(service_->addOnCall(tech, now.add(start), now.add(end)));
  };
  using std::chrono::hours;
  add(ann, -hours(30), -hours(25));  // ended more than a day ago
  add(ann, -hours(30), -hours(23));  // still within the last day
  add(gone, hours(2), hours(14));    // not in the crew any more
  add(ann, hours(24 * 58), hours(24 * 58 + 1));
  add(ann, hours(24 * 60), hours(24 * 60 + 4));  // starts after the listed range
  // With the defaults the range runs from 24 hours ago to 60 days after that, which is 59 days
  // from now. The window at 58 days is therefore listed and the one at 60 days is not.
  const auto windows = wait(service_->listOnCall());
  ASSERT_EQ(windows.size(), 3u);
  EXPECT_EQ(windows[0].start, now.add(hours(24 * 58)));
  EXPECT_EQ(windows[0].technicianName, "Ann");
  EXPECT_EQ(windows[1].technicianId, gone);
  // The window stays listed although its technician is inactive; only the name is missing, as the
  // names come from the active crew.
  EXPECT_EQ(windows[1].technicianName, "");
  EXPECT_EQ(windows[2].end, now.subtract(hours(23)));
  // Stops the test here if the id is missing, because the delete below dereferences it.
  ASSERT_TRUE(windows[1].id);

  struct Bad {
    const char* what;
    base::Duration start, end;
  } bad[] = {{"end equal to start", hours(1), hours(1)}, {"end before start", hours(5), hours(1)}};
  for (const auto& b : bad) {
    SCOPED_TRACE(b.what);
    // The message is checked as well as the type, and reaching ADD_FAILURE means that the bad
    // window was accepted.
    try {
      add(ann, b.start, b.end);
      ADD_FAILURE() << "saved";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "On-call coverage must end after it starts.");
    }
  }
  // The backend refuses the same when another client skips the check.
  EXPECT_ANY_THROW(
      sql("insert into public.technician_on_call (organization_id, technician_id, "
          "starts_at, ends_at) values ($1, $2::bigint, now(), now())",
          {org_, std::to_string(ann)}));

  wait(service_->deleteOnCall(*windows[1].id));
  EXPECT_EQ(wait(service_->listOnCall()).size(), 2u);
}

TEST_F(NextOpeningServiceTest, OnCallWindowsStayInTheirOrganization) {
  const std::int64_t ann = technician("Ann");
  const DateTime now = DateTime::now();
  wait(service_->addOnCall(ann, now, now.add(std::chrono::hours(8))));
  const std::int64_t mine = *wait(service_->listOnCall())[0].id;

  auto other = std::make_unique<Device>(env_, otherEmail_, otherOrg_);
  // The hook holds a reference to other, which therefore has to outlive this scheduling service.
  SchedulingService otherScheduling(SchedulingService::Hooks{
      [&] { return base::Future<SyncContext>::ready(other->ctx()); }, [](bool, bool) {}, [] {}});
  NextOpeningService theirs(otherScheduling);
  EXPECT_TRUE(wait(theirs.listOnCall()).empty());
  // Another organization's technician cannot be put on call, and a delete of another
  // organization's window removes nothing.
  EXPECT_ANY_THROW(wait(theirs.addOnCall(ann, now, now.add(std::chrono::hours(1)))));
  // The delete does not report an error when it matches nothing, so the proof is the count on the
  // next line.
  wait(theirs.deleteOnCall(mine));
  EXPECT_EQ(wait(service_->listOnCall()).size(), 1u);
  // Even naming this organization outright.
  other->switchOrganization(org_);
  EXPECT_ANY_THROW(wait(theirs.addOnCall(ann, now, now.add(std::chrono::hours(1)))));
  EXPECT_TRUE(wait(theirs.listOnCall()).empty());

  SyncContext none = device_->ctx();
  // A context without an organization stands for a signed-out device.
  none.organizationId.reset();
  SchedulingService signedOut(SchedulingService::Hooks{
      [&] { return base::Future<SyncContext>::ready(none); }, [](bool, bool) {}, [] {}});
  NextOpeningService nobody(signedOut);
  try {
    wait(nobody.addOnCall(ann, now, now.add(std::chrono::hours(1))));
    ADD_FAILURE() << "saved";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Sign in before saving on-call coverage.");
  }
}

TEST_F(NextOpeningServiceTest, AnEmergencySearchFindsOnCallTechniciansAtNight) {
  const std::int64_t ann = technician("Ann");
  technician("Bo");
  const DateTime evening = DateTime::utc(2027, 3, 6, 18);  // a Saturday
  wait(service_->addOnCall(ann, evening, evening.add(std::chrono::hours(12))));
  // Searches from 15:00 for a two-hour job. Ann's cover starts at 18:00 and runs to 06:00 on
  // Sunday, so the emergency opening is exactly at its start, and Bo, who has no cover, is not
  // offered.
  const auto found = find(evening.subtract(std::chrono::hours(3)), {}, std::nullopt, 2.0, true);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->technicianId, ann);
  EXPECT_EQ(found->start, evening);
  EXPECT_TRUE(found->onCall);
}

TEST_F(NextOpeningServiceTest, AnOpeningKeepsTheCrewAndSwapsOnlyWhenNeeded) {
  const std::int64_t ann = technician("Ann"), bo = technician("Bo"), cy = technician("Cy");
  const std::int64_t job = backendJob("J-CREW", kMonday);
  assign(job, ann);
  assign(job, bo);
  // The device's copy carries the backend's number in id, which links it to the crew rows there.
  device_->db()
      .insert("local_jobs", {{"job_Id", "J-CREW"},
                             {"id", job},
                             {"status", "Pending"},
                             {"organization_id", org_},
                             {"synced", 1}})
      .get();
  // The cases run one after the other on the same job. Bo changes nothing, so Ann is still first
  // when Cy arrives and it is she who is replaced, leaving Bo and Cy.
  struct Case {
    const char* what;
    std::int64_t technician;
    std::vector<std::int64_t> crew;
  } cases[] = {{"already on the job", bo, {ann, bo}},
               {"takes the first one's place", cy, {bo, cy}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DateTime start = kMonday.add(std::chrono::hours(9));
    wait(service_->applyToJob("J-CREW", {.start = start, .technicianId = c.technician}));
    EXPECT_EQ(assigned(job), c.crew);
    // Read directly from the device's table, to show that the new date is stored there and not
    // only sent to the backend.
    const auto row = device_->db()
                         .rawQuery("SELECT scheduled_date FROM local_jobs WHERE job_Id = 'J-CREW'")
                         .get()
                         .front();
    EXPECT_EQ(row["scheduled_date"].asInteger(), start.microsecondsSinceEpoch());
  }

  // A job only on the device: the date changes and nobody is assigned.
  device_->db()
      .insert(
          "local_jobs",
          {{"job_Id", "J-HERE"}, {"status", "Pending"}, {"organization_id", org_}, {"synced", 0}})
      .get();
  wait(service_->applyToJob("J-HERE", {.start = kMonday, .technicianId = ann}));
  // The result is empty whether the job has not reached the backend or has arrived without a crew,
  // so the check does not depend on the timing of the background write.
  EXPECT_TRUE(sql("select 1 from public.job_technicians jt join public.jobs j on j.id = jt.job_id "
                  "where j.job_id = 'J-HERE'")
                  .empty());
}

TEST(NextOpeningCrewTest, TheOpeningsTechnicianJoinsTheCrewInPlaceOfTheFirst) {
  // Only the technician is filled in, since the opening's times play no part in choosing the crew.
  const NextOpening cy{.technicianId = 3, .technicianName = "Cy"};
  const AssignedResource lathe{4, "Lathe", "workstation"}, ann{1, "Ann", "technician"},
      bo{2, "Bo", "technician"}, cyRes{3, "Cy", "technician"};
  struct Case {
    const char* what;
    std::vector<AssignedResource> before, after;
  } cases[] = {
      {"no technician yet", {lathe}, {lathe, cyRes}},
      {"already on it", {ann, lathe, cyRes}, {ann, lathe, cyRes}},
      {"in place of the first", {lathe, ann, bo}, {lathe, cyRes, bo}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The comparison includes positions: the new technician is appended when there was none, and
    // otherwise takes the exact place of the first one, with the lathe and Bo left where they
    // were.
    EXPECT_EQ(NextOpeningService::withTechnician(c.before, cy), c.after);
  }
}

}  // namespace
}  // namespace app
