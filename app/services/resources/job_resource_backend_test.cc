// A job's resources between a device and the local backend: the catalog of what can be assigned,
// the device copy in the job's row, and the backend's requirements and truck assignments that the
// device copy replaces or is reconciled with.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/custom_code/actions/testing/device_backend_test.h"
#include "app/custom_code/actions/testing/fault_proxy.h"
#include "app/custom_code/actions/testing/sync_devices.h"
#include "app/services/identity/technician_roster_service.h"
#include "app/services/resources/job_resource_service.h"
#include "app/services/settings/quick_pick_service.h"
#include "platform/http/testing/rounds_counter.h"

namespace app {

// GoogleTest finds this by argument-dependent lookup, so it must stay in the type's own namespace
// and outside the unnamed one below. With it a failed comparison of two lists shows each entry as
// JSON instead of raw bytes.
void PrintTo(const AssignedResource& r, std::ostream* os) {
  *os << r.toJson().dump();
}

namespace {

using base::Json;
using supabase::testing::wait;
using testing::Device;
using List = std::vector<AssignedResource>;

// The device's requests go through a fault proxy, while the fixture's own SQL does not depend on
// it. A test can therefore refuse one of the device's calls and still read what the backend holds.
// SetUp stores rows that the catalog must list next to rows it must leave out, and keeps the
// listed ones as expected values with their backend ids.
class JobResourcesTest : public testing::DeviceBackendTest {
 protected:
  JobResourcesTest() : DeviceBackendTest({.tag = "resources", .organization = "Crane Co"}) {}

  // The base class goes first because env_ and org_ are used below. When it skipped or failed the
  // test, nothing more is built, so the members stay empty.
  void SetUp() override {
    DeviceBackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The proxy comes before the device, which is given the proxy's address instead of the
    // backend's.
    proxy_ = std::make_unique<testing::FaultProxy>(env_.url);
    device_ = ownerDevice({"local_jobs"}, proxy_->url());
    // The callback reads device_ when it is called, so the service must not be used once TearDown
    // has reset the device.
    service_ = std::make_unique<JobResourceService>(
        [this] { return base::Future<SyncContext>::ready(device_->ctx()); });

    // The insert runs inside the braces, so the expected value carries the id the backend gave the
    // row. Tests compare whole entries, id included.
    bay1_ = {resource("Bay 1", "workstation"), "Bay 1", "workstation"};
    bay2_ = {resource("Bay 2", "workstation"), "Bay 2", "workstation"};
    drill_ = {resource("Core drill", "specialty_tool"), "Core drill", "specialty_tool"};
    resource("Old lathe", "tool", false);
    // The catalog builds a truck's name from its unit number and make: '7' and 'Ford' give "Unit 7
    // · Ford".
    truck7_ = {vehicle("'7'", "'Ford'", "'vehicle'", "'active'", "null"), "Unit 7 \u00b7 Ford",
               "truck"};
    vehicle("null", "'Trailer'", "'trailer'", "'active'", "null");
    vehicle("'9'", "null", "'vehicle'", "'retired'", "null");
    // The id is kept, unlike those of the other left-out rows, because the load test assigns this
    // vehicle to a job.
    archived_ = vehicle("'10'", "null", "' Vehicle '", "'active'", "now()");
    // Stored with blanks around the name and expected without them, so the catalog has to trim it.
    ann_ = {technician("' Ann '", true), "Ann", "technician"};
    technician("'   '", true);
    technician("'Bob'", false);
  }
  // The device goes before the proxy it sends its requests to.
  void TearDown() override {
    device_.reset();
    proxy_.reset();
  }

  // Ids arrive as text in the JSON rows and are parsed here. The query must return at least one
  // row, since the first is read without a check.
  std::int64_t idOf(const Json& rows) { return std::stoll(rows[0]["id"].get<std::string>()); }
  std::int64_t resource(const std::string& name, const std::string& type, bool active = true) {
    return idOf(
        sql("insert into public.org_resources (organization_id, name, resource_type, is_active) "
            "values ($1, $2, $3, $4::boolean) returning id",
            {org_, name, type, active ? "true" : "false"}));
  }
  // Unit, make, kind, status and deletedAt are pasted into the statement as SQL, so callers bring
  // their own quotes. That is what lets them pass null or now() as well as '7'.
  std::int64_t vehicle(const std::string& unit, const std::string& make, const std::string& kind,
                       const std::string& status, const std::string& deletedAt) {
    return idOf(sql(
        "insert into public.fleet_vehicles (organization_id, unit_number, make, "
        "asset_kind, status, deleted_at) values ($1, " +
            unit + ", " + make + ", " + kind + ", " + status + ", " + deletedAt + ") returning id",
        {org_}));
  }
  // The name is pasted in as SQL, quotes included, which lets a caller store blanks such as ' Ann
  // '.
  std::int64_t technician(const std::string& name, bool active) {
    return idOf(
        sql("insert into public.technicians (organization_id, full_name, is_active) "
            "values ($1, " +
                name + ", " + (active ? "true" : "false") + ") returning id",
            {org_}));
  }
  // Returns the numeric row id, not the text id such as "J-1". The requirement and truck helpers
  // take the number, the service takes the text.
  std::int64_t backendJob(const std::string& jobId) {
    return idOf(
        sql("insert into public.jobs (organization_id, job_id, title) values ($1, $2, 'Lift') "
            "returning id",
            {org_, jobId}));
  }
  // The time starts at 1 so that a later write is easy to tell from the seeded row. The pending
  // mark is not set here; a test that needs it sets it with its own update. Without a device the
  // fixture's own is used.
  void localJob(const std::string& jobId, sqlite::Value resources, int synced,
                Device* device = nullptr) {
    (device ? device : device_.get())
        ->db()
        .insert("local_jobs", {{"job_Id", jobId},
                               {"title", "Lift"},
                               {"assigned_resources", resources},
                               {"updated_at", 1},
                               {"synced", synced}})
        .get();
  }
  // A job of the client C-1 made on the device and not pushed yet.
  void clientsNewJob(const std::string& jobId) {
    // The row names client C-1, so the tests using it first insert that client on the backend.
    device_->db()
        .insert("local_jobs", {{"job_Id", jobId},
                               {"client_id", "C-1"},
                               {"title", "Lift"},
                               {"status", "open"},
                               {"organization_id", org_},
                               {"synced", 0}})
        .get();
  }
  sqlite::Row localRow(const std::string& jobId, Device* device = nullptr) {
    auto rows = (device ? device : device_.get())
                    ->db()
                    .rawQuery(
                        "SELECT assigned_resources, updated_at, synced, "
                        "assigned_resources_pending AS pending FROM local_jobs WHERE job_id = ?",
                        {jobId})
                    .get();
    // ASSERT cannot be used in a function that returns a value. The count is therefore only
    // expected, and a missing row gives an empty one instead of calling front() on an empty
    // vector.
    EXPECT_EQ(rows.size(), 1u);
    return rows.empty() ? sqlite::Row() : rows.front();
  }
  // The job's requirement rows as "resource_id/skill_id/quantity", in id order.
  std::vector<std::string> requirements(std::int64_t jobId) {
    // A missing id is written as "-": a requirement for resource 5 reads "5/-/1", one for skill 5
    // reads "-/5/1". Because of the order by id, expected lists follow the order of insertion.
    std::vector<std::string> out;
    for (const auto& r :
         sql("select coalesce(resource_id::text, '-') || '/' || coalesce(skill_id::text, '-') "
             "|| '/' || quantity as v from public.job_requirements where job_id = $1 "
             "order by id",
             {std::to_string(jobId)}))
      out.push_back(r["v"].get<std::string>());
    return out;
  }
  std::vector<std::string> truckRows(std::int64_t jobId) {
    std::vector<std::string> out;
    for (const auto& r : sql("select fleet_vehicle_id::text as v from "
                             "public.job_truck_assignments where job_id = $1 order by id",
                             {std::to_string(jobId)}))
      out.push_back(r["v"].get<std::string>());
    return out;
  }
  static std::string s(std::int64_t id) { return std::to_string(id); }
  void refuse(const std::string& prefix) {
    // The prefix must match at the start of the target. Setting the policy replaces the one
    // before, so a second call to refuse lets the earlier prefix through again.
    proxy_->policy = [prefix](const testing::ProxyRequest& r) {
      return r.target.rfind(prefix, 0) == 0 ? testing::FaultProxy::Step::kRefuse
                                            : testing::FaultProxy::Step::kForward;
    };
  }
  void forwardAll() {
    proxy_->policy = [](const testing::ProxyRequest&) {
      return testing::FaultProxy::Step::kForward;
    };
  }

  std::unique_ptr<testing::FaultProxy> proxy_;
  std::unique_ptr<Device> device_;
  std::unique_ptr<JobResourceService> service_;
  AssignedResource bay1_, bay2_, drill_, truck7_, ann_;
  std::int64_t archived_ = 0;
};

TEST_F(JobResourcesTest, CatalogListsWhatCanBeAssignedAndLeavesOutAFailingGroup) {
  // Work stations and specialty tools by type, then name, both descending; trailers, retired,
  // archived and inactive rows and blank names are left out.
  const List bookableFirst{bay2_, bay1_, drill_, truck7_, ann_};
  EXPECT_EQ(wait(service_->loadCatalog()), bookableFirst);

  struct Case {
    const char* refused;
    List rest;
  } cases[] = {
      {"/rest/v1/org_resources", {truck7_, ann_}},
      {"/rest/v1/fleet_vehicles", {bay2_, bay1_, drill_, ann_}},
      {"/rest/v1/technicians", {bay2_, bay1_, drill_, truck7_}},
  };
  // Each round refuses one group and forwards the other two, so a failing read must cost its own
  // group and nothing else.
  for (const auto& c : cases) {
    refuse(c.refused);
    EXPECT_EQ(wait(service_->loadCatalog()), c.rest) << c.refused;
  }
}

TEST_F(JobResourcesTest, DeviceCopyIsWrittenAndReadInTheJobsRow) {
  localJob("J-1", sqlite::Value(), 1);
  // Text that does not parse as a list; the loop at the end expects it to read as empty.
  localJob("J-2", "not json", 1);
  wait(service_->writeLocal("J-1", {bay1_, truck7_, ann_}));
  auto row = localRow("J-1");
  EXPECT_EQ(row["assigned_resources"].asText(),
            QuickPickResources::encodeList({bay1_, truck7_, ann_}).value());
  // The two bounds pin the unit to milliseconds since 1970. A present time in seconds is near 1.7
  // billion and falls below the lower bound; in microseconds it is above the upper one.
  EXPECT_GT(row["updated_at"].asInteger(), 1'700'000'000'000);
  EXPECT_LT(row["updated_at"].asInteger(), 100'000'000'000'000);
  // Without markUnsynced the write leaves both marks as they were, so storing a list that came
  // from the backend does not cause a push.
  EXPECT_EQ(row["synced"], sqlite::Value(1));
  EXPECT_EQ(row["pending"], sqlite::Value(0));
  EXPECT_EQ(wait(service_->readLocal("J-1")), (List{bay1_, truck7_, ann_}));

  // An empty list is stored as NULL, not as the text of an empty array.
  wait(service_->writeLocal("J-1", {}, /*markUnsynced=*/true));
  row = localRow("J-1");
  EXPECT_TRUE(row["assigned_resources"].isNull());
  EXPECT_EQ(row["synced"], sqlite::Value(0));
  EXPECT_EQ(row["pending"], sqlite::Value(1)) << "a change made here waits to be sent";
  // Four ways to have no list: emptied above, unreadable text, no such job, and an empty id. None
  // of them may fail.
  for (const char* id : {"J-1", "J-2", "J-404", ""})
    EXPECT_TRUE(wait(service_->readLocal(id)).empty()) << id;
}

TEST_F(JobResourcesTest, SyncToCloudReplacesTheJobsResourceRowsAndTrucks) {
  const auto jobId = backendJob("J-1");
  localJob("J-1", sqlite::Value(), 0);
  // The job also requires a skill. It shares the table with the resource requirements, so the
  // replacement must tell the two apart and leave it in place.
  auto skill = idOf(sql(
      "insert into public.org_skills (organization_id, name) values ($1, 'Welding') returning id",
      {org_}));
  sql("insert into public.job_requirements (organization_id, job_id, skill_id) "
      "values ($1, $2, $3)",
      {org_, s(jobId), s(skill)});

  // Six entries become two requirement rows and one truck row: the repeated bay and truck count
  // once, and the technician is stored in neither table.
  wait(service_->syncToCloud("J-1", {bay1_, drill_, bay1_, truck7_, truck7_, ann_}));
  EXPECT_EQ(requirements(jobId),
            (std::vector<std::string>{"-/" + s(skill) + "/1", s(bay1_.id) + "/-/1",
                                      s(drill_.id) + "/-/1"}));
  EXPECT_EQ(truckRows(jobId), std::vector<std::string>{s(truck7_.id)});

  // The new list names no truck, so the truck rows must go too. The skill row still comes first
  // because it was never deleted and keeps its lower id.
  wait(service_->syncToCloud("J-1", {bay2_}));
  EXPECT_EQ(requirements(jobId),
            (std::vector<std::string>{"-/" + s(skill) + "/1", s(bay2_.id) + "/-/1"}));
  EXPECT_TRUE(truckRows(jobId).empty());

  // A job that has no backend row yet sends nothing and does not fail.
  localJob("J-2", sqlite::Value(), 0);
  wait(service_->syncToCloud("J-2", {bay1_}));
  // The two rows are the skill and Bay 2 of J-1, so J-2 added none.
  EXPECT_EQ(sql("select count(*)::text as n from public.job_requirements where "
                "organization_id = $1",
                {org_})[0]["n"],
            "2");
}

TEST_F(JobResourcesTest, LoadTakesTheBackendsGroupsUnlessTheDeviceHoldsAnUnsentList) {
  // The backend has Bay 1 and an archived vehicle; the device holds Bay 2, Truck 7 and Ann.
  struct Case {
    const char* what;
    int pending;
    List result;
    std::vector<std::string> requirements, trucks;
  } cases[] = {
      {"sent before", 0, {bay1_, ann_}, {s(bay1_.id) + "/-/1"}, {s(archived_)}},
      {"changed here", 1, {bay2_, truck7_, ann_}, {s(bay2_.id) + "/-/1"}, {s(truck7_.id)}},
  };
  int n = 0;
  // In the first case the backend's Bay 1 replaces Bay 2, and Truck 7 goes because the backend's
  // only truck is archived and not shown. In the second the device's list is sent first, which
  // replaces both backend groups. Ann stays in both cases, since technicians are taken from the
  // device's copy.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string job = "J-" + std::to_string(++n);
    const auto jobId = backendJob(job);
    localJob(job, QuickPickResources::encodeList({bay2_, truck7_, ann_}).value(), 1);
    // The mark is the one thing that differs between the two cases; the stored list and the
    // backend rows are alike.
    device_->db()
        .rawUpdate("UPDATE local_jobs SET assigned_resources_pending = ? WHERE job_Id = ?",
                   {c.pending, job})
        .get();
    sql("insert into public.job_requirements (organization_id, job_id, resource_id) "
        "values ($1, $2, $3)",
        {org_, s(jobId), s(bay1_.id)});
    // An assignment of an archived vehicle is not shown, and stays until the trucks are replaced.
    sql("insert into public.job_truck_assignments (organization_id, job_id, fleet_vehicle_id) "
        "values ($1, $2, $3)",
        {org_, s(jobId), s(archived_)});

    EXPECT_EQ(wait(service_->loadForJob(job)), c.result);
    EXPECT_EQ(requirements(jobId), c.requirements);
    EXPECT_EQ(truckRows(jobId), c.trucks);
    auto row = localRow(job);
    EXPECT_EQ(wait(service_->readLocal(job)), c.result);
    EXPECT_EQ(row["synced"], sqlite::Value(1)) << "the row itself is not marked unsynced";
    EXPECT_EQ(row["pending"], sqlite::Value(0));
  }

  // An empty backend set empties the device's group too.
  const auto jobId = backendJob("J-3");
  // The backend answers with no rows here, which counts as an answer: bay and truck are dropped. A
  // failed read, tested next, must not be taken for this.
  localJob("J-3", QuickPickResources::encodeList({bay2_, truck7_, ann_}).value(), 1);
  EXPECT_EQ(wait(service_->loadForJob("J-3")), List{ann_});
  EXPECT_TRUE(requirements(jobId).empty());
  EXPECT_TRUE(truckRows(jobId).empty());

  // A truck list that cannot be read leaves the device's trucks alone.
  localJob("J-4", QuickPickResources::encodeList({truck7_, ann_}).value(), 1);
  backendJob("J-4");
  refuse("/rest/v1/job_truck_assignments");
  EXPECT_EQ(wait(service_->loadForJob("J-4")), (List{truck7_, ann_}));
  forwardAll();

  // Without a backend row, or with the backend out of reach, the device list stands.
  localJob("J-5", QuickPickResources::encodeList({bay2_}).value(), 0);
  // The job has no backend row, so there is nothing to reconcile with.
  EXPECT_EQ(wait(service_->loadForJob("J-5")), List{bay2_});
  proxy_->policy = [](const testing::ProxyRequest&) { return testing::FaultProxy::Step::kRefuse; };
  // J-1 was reconciled in the first case above, so its stored copy is Bay 1 and Ann.
  EXPECT_EQ(wait(service_->loadForJob("J-1")), (List{bay1_, ann_}));
}

TEST_F(JobResourcesTest, ARemovalOnOneDeviceStaysRemovedAfterAnotherLoads) {
  const auto jobId = backendJob("J-1");
  // This device talks to the backend directly, not through the proxy, and has its own database
  // with its own copy of the job.
  Device other(env_, email_, org_, env_.url);
  JobResourceService otherService(
      [&other] { return base::Future<SyncContext>::ready(other.ctx()); });
  const auto both = QuickPickResources::encodeList({bay1_, truck7_, ann_}).value();
  // Both copies start as already sent. An unsent mark on the other device would make its load
  // write the old list back.
  localJob("J-1", both, 1);
  localJob("J-1", both, 1, &other);
  wait(service_->syncToCloud("J-1", {bay1_, truck7_, ann_}));

  // This device removes the work station and the truck and sends the change.
  wait(service_->writeLocal("J-1", {ann_}, /*markUnsynced=*/true));
  wait(service_->syncToCloud("J-1", {ann_}));
  EXPECT_EQ(localRow("J-1")["pending"], sqlite::Value(0)) << "sent, so no longer marked";

  // The other device still holds both; its load takes the removal instead of writing them back.
  EXPECT_EQ(wait(otherService.loadForJob("J-1")), List{ann_});
  EXPECT_TRUE(requirements(jobId).empty());
  EXPECT_TRUE(truckRows(jobId).empty());
  EXPECT_EQ(wait(otherService.readLocal("J-1")), List{ann_});
  EXPECT_EQ(wait(service_->loadForJob("J-1")), List{ann_});
}

TEST_F(JobResourcesTest, AnUnsentChangeGoesUpBeforeTheBackendIsRead) {
  const auto jobId = backendJob("J-1");
  localJob("J-1", sqlite::Value(), 1);
  wait(service_->syncToCloud("J-1", {bay1_, truck7_}));

  // Changed while the backend refused it: the change is kept and marked.
  refuse("/rest/v1/rpc/replace_job_resource_requirements");
  wait(service_->writeLocal("J-1", {bay2_, ann_}, /*markUnsynced=*/true));
  // The failure reaches the caller, and the mark set by writeLocal must outlive it, as it is what
  // makes a later load send the list.
  EXPECT_ANY_THROW(wait(service_->syncToCloud("J-1", {bay2_, ann_})));
  EXPECT_EQ(localRow("J-1")["pending"], sqlite::Value(1));

  // A send whose trucks fail keeps the mark, so the next load sends the list again.
  refuse("/rest/v1/job_truck_assignments");
  // This refusal replaces the earlier one, so the load's send gets half way: the requirements
  // change to Bay 2, while Truck 7 stays on the backend. The device's list is returned all the
  // same.
  EXPECT_EQ(wait(service_->loadForJob("J-1")), (List{bay2_, ann_}));
  EXPECT_EQ(requirements(jobId), std::vector<std::string>{s(bay2_.id) + "/-/1"});
  EXPECT_EQ(truckRows(jobId), std::vector<std::string>{s(truck7_.id)});
  EXPECT_EQ(localRow("J-1")["pending"], sqlite::Value(1));

  // The list is sent again in full, though its requirements already arrived. The truck is removed
  // this time and the mark is cleared.
  forwardAll();
  EXPECT_EQ(wait(service_->loadForJob("J-1")), (List{bay2_, ann_}));
  EXPECT_TRUE(truckRows(jobId).empty());
  EXPECT_EQ(localRow("J-1")["pending"], sqlite::Value(0));

  // Once sent, the backend's copy wins again.
  sql("insert into public.job_requirements (organization_id, job_id, resource_id) "
      "values ($1, $2, $3)",
      {org_, s(jobId), s(drill_.id)});
  // The drill was added on the backend alone, so it shows up only if the load no longer prefers
  // the device's list. Ann still comes from the device.
  EXPECT_EQ(wait(service_->loadForJob("J-1")), (List{bay2_, drill_, ann_}));

  // A newer change stored while an older one was being sent keeps its mark.
  wait(service_->writeLocal("J-1", {bay1_}, /*markUnsynced=*/true));
  // The list sent is Bay 2 while the row holds Bay 1. Clearing the mark here would lose the newer
  // change, since the next load would take the backend's list.
  wait(service_->syncToCloud("J-1", {bay2_}));
  EXPECT_EQ(localRow("J-1")["pending"], sqlite::Value(1));
}

// The sheet's save of an edited job and its list: the push carries the list, so the save is one
// request. A list the backend refuses leaves the job's write standing and the list marked; a
// backend without the carrying call gets the list after the push, as before.
TEST_F(JobResourcesTest, APushCarryingTheListIsOneRequest) {
  sql("insert into public.clients (organization_id, client_id, first_name) "
      "values ($1, 'C-1', 'Ann')",
      {org_});
  clientsNewJob("J-1");
  // An id that none of the fixture's resources has, which makes the backend refuse the list.
  const AssignedResource gone{999'999'999, "Gone", "workstation"};
  struct Case {
    const char* what;
    List list;
    bool withoutTheCall;
    bool refused;
    std::vector<std::string> requirements, trucks;
    std::size_t requests;
  } cases[] = {
      {"a new job",
       {bay1_, truck7_, ann_},
       false,
       false,
       {s(bay1_.id) + "/-/1"},
       {s(truck7_.id)},
       1},
      {"an edit", {bay2_}, false, false, {s(bay2_.id) + "/-/1"}, {}, 1},
      {"a list the backend refuses", {bay1_, gone}, false, true, {s(bay2_.id) + "/-/1"}, {}, 1},
      {"a backend without the call",
       {drill_, truck7_},
       true,
       false,
       {s(drill_.id) + "/-/1"},
       {s(truck7_.id)},
       0},
  };
  int n = 0;
  // The cases run in order on one job, each starting from what the last one left. The refused list
  // therefore expects Bay 2, the result of the edit before it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string title = "Lift " + std::to_string(++n);
    // Stands for the sheet's local save: new title and list, with both the row and the list marked
    // as unsent. The title changes each time so that the job's own write can be checked apart from
    // the list.
    device_->db()
        .rawUpdate(
            "UPDATE local_jobs SET title = ?, assigned_resources = ?, "
            "assigned_resources_pending = 1, synced = 0 WHERE job_Id = 'J-1'",
            {title, QuickPickResources::encodeList(c.list).value()})
        .get();
    proxy_->intercept =
        [&c](const testing::ProxyRequest& r) -> std::optional<testing::ProxyAnswer> {
      // Returning no answer lets the request go on to the backend, so only the carrying call is
      // replaced, and only in the last case.
      if (!c.withoutTheCall || r.target.rfind("/rest/v1/rpc/push_job_edit_with_resources", 0) != 0)
        return std::nullopt;
      // The reply PostgREST gives for a function it does not know, which the service must take as
      // a reason to send the list separately.
      return testing::ProxyAnswer{404,
                                  R"({"code":"PGRST202","message":"Could not find the function )"
                                  R"(public.push_job_edit_with_resources in the schema cache"})"};
    };
    http::testing::ClientRounds rounds;
    // A refused list comes back as an exception pointer and is not thrown, so the caller can tell
    // it from a failed push.
    const std::exception_ptr failure = wait(service_->pushJobWith("J-1", c.list));
    EXPECT_EQ(failure != nullptr, c.refused);
    // A count of 0 means the number is not checked: without the carrying call, push and list take
    // several requests.
    if (c.requests) {
      EXPECT_EQ(rounds.requests(), c.requests);
      EXPECT_EQ(rounds.rounds(), 1);
    }
    const Json job = sql(
        "select id, title from public.jobs where organization_id = $1 and job_id = 'J-1'", {org_});
    ASSERT_EQ(job.size(), 1u);
    EXPECT_EQ(job[0]["title"], title) << "the job's write stands";
    const auto jobId = idOf(job);
    EXPECT_EQ(requirements(jobId), c.requirements);
    EXPECT_EQ(truckRows(jobId), c.trucks);
    EXPECT_EQ(localRow("J-1")["pending"], sqlite::Value(c.refused ? 1 : 0));
  }
  // The lambda refers to the cases of this test, so it is removed before they go out of scope.
  proxy_->intercept = nullptr;
}

// The sheet's save with the app's follow-up of a push: the only active technician is assigned to a
// job without one. For a job already on the backend the follow-up's reads go beside the push, so a
// save is one round unless it assigns.
TEST_F(JobResourcesTest, ASaveOfAJobOnTheBackendIsOneRoundWithTheAutoAssignment) {
  // SetUp also stores an active technician with a blank name. Ann must be the only active one for
  // the auto-assignment to apply.
  sql("update public.technicians set is_active = false where organization_id = $1 and id <> $2",
      {org_, s(ann_.id)});
  sql("insert into public.clients (organization_id, client_id, first_name) "
      "values ($1, 'C-1', 'Ann')",
      {org_});
  // A service of its own, because the follow-up hook has to be put into the context it works with.
  JobResourceService sheet([this] {
    SyncContext ctx = device_->ctx();
    ctx.afterJobPushed = TechnicianRosterService::afterPushHook(ctx);
    return base::Future<SyncContext>::ready(ctx);
  });
  clientsNewJob("J-1");
  auto assigned = [&] {
    return sql(
        "select t.technician_id::text as tech, t.notes from public.job_technicians t "
        "join public.jobs j on j.id = t.job_id where j.organization_id = $1 and j.job_id = 'J-1'",
        {org_});
  };
  struct Case {
    const char* what;
    List list;
    bool assignmentRemoved;
    int rounds;
  } cases[] = {
      // Its backend id comes from the push: the reads follow it, the assignment follows them.
      {"the new job's first save", {bay1_}, false, 3},
      {"an edit of the assigned job", {bay2_}, false, 1},
      {"an edit of a job whose assignment was removed", {bay1_}, true, 2},
  };
  int n = 0;
  // The three rounds of the first save are push, reads, assignment. For a known job the reads go
  // beside the push, which leaves one round, or two when the assignment has been removed and must
  // be made again.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.assignmentRemoved)
      sql("delete from public.job_technicians where technician_id = $1", {s(ann_.id)});
    device_->db()
        .rawUpdate(
            "UPDATE local_jobs SET title = ?, assigned_resources = ?, "
            "assigned_resources_pending = 1, synced = 0 WHERE job_Id = 'J-1'",
            {"Lift " + std::to_string(++n), QuickPickResources::encodeList(c.list).value()})
        .get();
    // Counting starts after the case's preparation, so only the save itself is measured.
    http::testing::ClientRounds rounds;
    EXPECT_EQ(wait(sheet.pushJobWith("J-1", c.list)), nullptr);
    EXPECT_EQ(rounds.rounds(), c.rounds);
    const Json rows = assigned();
    // One row in every case: an edit of an assigned job must not add a second assignment, and a
    // removed one must come back.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["tech"], s(ann_.id));
    EXPECT_EQ(rows[0]["notes"], "Auto-assigned (only technician)");
  }
}

}  // namespace
}  // namespace app
