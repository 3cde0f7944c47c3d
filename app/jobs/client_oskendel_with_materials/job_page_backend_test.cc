// The job page's backend paths against the local backend: a found opening put on a job (its date,
// its technician in the crew on the backend and in its local resources), and the notes a job with
// blank local notes fetches once when someone is signed in.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/custom_code/actions/testing/device_backend_test.h"
#include "app/custom_code/actions/testing/sync_devices.h"
#include "app/jobs/client_oskendel_with_materials/client_oskendel_with_materials_widget.h"
#include "app/l10n/app_localizations.h"
#include "app/services/identity/auth_service.h"
#include "app/services/jobs/job_id_resolver.h"
#include "app/services/scheduling/next_opening_service.h"
#include "app/services/scheduling/scheduling_service.h"
#include "app/services/tasks/job_task_service.h"
#include "app/widgets/job_tasks_editor.h"
#include "base/future.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"
#include "platform/http/testing/rounds_counter.h"

namespace app {
namespace {

using base::DateTime;
using base::Json;
using supabase::testing::wait;
using testing::Device;
using namespace ui;

// The fixture keeps the device and the router as members, because the hooks it hands out capture
// this and read them long after the method that set them has returned.
class JobPageBackendTest : public testing::DeviceBackendTest {
 protected:
  JobPageBackendTest() : DeviceBackendTest({.tag = "jobpage", .organization = "Job Page Co"}) {}

  void SetUp() override {
    DeviceBackendTest::SetUp();
    // A skip or fatal failure inside the base SetUp returns from that function alone, so without
    // this check the device would be set up on a backend that is not there.
    if (IsSkipped() || HasFatalFailure()) return;
    device_ = ownerDevice({"local_jobs"});  // the base database's samples
  }

  // nullif turns an empty accessNotes into NULL, so a job made with the default argument has no
  // notes on the backend rather than an empty text. The returned id is what the local row and the
  // crew checks refer to.
  std::int64_t backendJob(const std::string& jobId, const std::string& accessNotes = "") {
    return idOf(
        sql("insert into public.jobs (organization_id, job_id, title, status, access_notes) "
            "values ($1, $2, 'Boiler', 'pending', nullif($3, '')) returning id",
            {org_, jobId, accessNotes}));
  }
  // The row leaves access_notes out, which is the blank state the notes tests start from, and
  // begins with synced at 1, so a later 0 shows that something changed the row on the device.
  void localJob(sqlite::Database& db, const std::string& jobId, std::optional<std::int64_t> id,
                const std::string& resources = "[]") {
    sqlite::ColumnValues row{{"job_Id", jobId},
                             {"title", "Boiler"},
                             {"status", "pending"},
                             {"organization_id", org_},
                             {"assigned_resources", resources},
                             {"synced", 1}};
    // Without an id the column is left out altogether, which makes a job that exists on the device
    // but has no backend row.
    if (id) row.push_back({"id", *id});
    db.insert("local_jobs", row).get();
  }

  // The scheduling and resource services on the device.
  SyncContext ctx() const { return device_->ctx(); }
  // The first hook supplies the device's context on demand and the other two do nothing. The
  // service keeps a hook that captures this, so it must not outlive the fixture.
  std::unique_ptr<SchedulingService> scheduling() {
    return std::make_unique<SchedulingService>(SchedulingService::Hooks{
        [this] { return base::Future<SyncContext>::ready(ctx()); }, [](bool, bool) {}, [] {}});
  }

  // The backend's notes of the job once the gate opens.
  static base::Future<HydratedNotes> heldFetch(std::shared_ptr<base::Completer<void>> gate,
                                               SyncContext c, std::string id) {
    // The gate, context and id are taken by value because this coroutine stays suspended here
    // after its caller has returned. References would dangle by the time the gate opens.
    co_await gate->future();
    co_return co_await JobCloudSync::hydrateJobNotesFromCloud(c, id);
  }

  // The job page for the job, signed in and offline, its tasks read locally; counts the notes
  // fetches it makes, each held until the gate opens when there is one.
  void openSignedIn(WidgetTester& t, const std::string& jobId, int* fetches,
                    std::shared_ptr<base::Completer<void>> gate = nullptr) {
    // This and the task overrides below are process-wide, so they have to be set before the page
    // is pumped and put back in TearDown.
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = org_, .role = "owner"});
    auto& tasks = JobTasksEditorServices::overrides();
    tasks.hydrateTasksFromCloud = [](std::string) { return base::Future<int>::ready(0); };
    tasks.listForJob = [this](std::string id) {
      SyncContext c = ctx();
      // The device's context points at the device's own database, while the page works on the one
      // SQLiteManager holds. Swapping it here keeps the backend client and makes the read hit the
      // rows the test inserted.
      c.db = SQLiteManager::database();
      return JobTaskService::listForJob(c, id);
    };
    tasks.primaryTrade = [] { return base::Future<std::string>::ready("general"); };
    JobPageServices services;
    services.isSignedIn = [] { return true; };
    services.isOnline = [] { return false; };
    // The counter goes up before the gate is looked at, so a fetch that is still held already
    // counts. The page writes through the pointer, so the caller's int has to outlive the page.
    services.hydrateNotes = [this, fetches, gate](std::string id) {
      ++*fetches;
      SyncContext c = ctx();
      c.db = SQLiteManager::database();
      return gate ? heldFetch(gate, c, id) : JobCloudSync::hydrateJobNotesFromCloud(c, id);
    };
    // The route builder holds its own copy of services, as it runs while the page is pumped and
    // possibly later, when this method's local is gone.
    router_ = std::make_shared<Router>(RouterConfig{
        .routes = {{"clientOskendelWithMaterials", "/clientOskendelWithMaterials",
                    [services](BuildContext&, const RouterState& s) {
                      return makeClientOskendelWithMaterialsWidget(
                          {.jobID = s.queryParameters.at("jobID"), .services = services});
                    }}},
        .initialLocation = "/clientOskendelWithMaterials?jobID=" + jobId});
    t.setWindowSize({1200, 1400});
    t.pumpWidget(App({.localizationsDelegates = AppLocalizations::delegates(),
                      .navigatorBuilder = [router = router_](BuildContext&) {
                        return RouterView({.router = router});
                      }}));
  }
  // Waits on the stored row instead of the screen: NULL is not text, so the condition turns true
  // when the fetch has written its notes. Settling afterwards lets the page draw what came in.
  void waitForFetchedNotes(WidgetTester& t, testing::ManagedDatabase& local,
                           const std::string& jobId) {
    t.pumpUntil(
        [&] {
          auto rows =
              local.db()
                  .rawQuery("SELECT access_notes FROM local_jobs WHERE job_Id = '" + jobId + "'")
                  .get();
          return !rows.empty() && rows.front()["access_notes"].isText();
        },
        "the fetched notes in the local row");
    t.pumpAndSettle();
  }
  // The task overrides hold a lambda that captures this, so leaving them in place would give the
  // next test a pointer to a destroyed fixture. The signed-in organization is cleared for the same
  // reason of shared state.
  void TearDown() override {
    router_.reset();
    JobTasksEditorServices::overrides() = {};
    AuthService::instance().setOrganizationContext(std::nullopt);
  }

  std::unique_ptr<Device> device_;
  std::shared_ptr<Router> router_;
};

TEST_F(JobPageBackendTest, AnOpeningBecomesTheJobsDateAndJoinsItsCrewEverywhere) {
  const std::int64_t job = backendJob("JOB-NO1");
  const std::int64_t ann = technician("Ann"), bo = technician("Bo"), cy = technician("Cy");
  assign(job, ann);
  assign(job, bo);
  // Ann's backend id is spliced into the JSON so the local entry and the backend assignment mean
  // the same technician. Bo is left out locally, so the two crews differ on purpose: Ann and Bo on
  // the backend, Ann between two tools on the device.
  localJob(
      device_->db(), "JOB-NO1", job,
      R"([{"id":4,"name":"Lathe","type":"workstation"},{"id":)" + std::to_string(ann) +
          R"(,"name":"Ann","type":"technician"},{"id":9,"name":"Torque set","type":"specialty_tool"}])");
  auto sched = scheduling();
  NextOpeningService openings(*sched);
  JobResourceService resources([this] { return base::Future<SyncContext>::ready(ctx()); });
  const DateTime start = DateTime::local(2027, 2, 3, 13, 0);
  // The callback writes the date and the backend crew through NextOpeningService, and resources
  // takes care of the local list, so both sides are checked below after a single call.
  wait(useNextOpeningOnJob(
      "JOB-NO1", NextOpening{.start = start, .technicianId = cy, .technicianName = "Cy"},
      [&](std::string id, NextOpening o) { return openings.applyToJob(id, o); }, resources));

  // Cy takes the first technician's place; the rest of the crew stays.
  EXPECT_EQ(assigned(job), (std::vector<std::int64_t>{bo, cy}));
  auto row = device_->db()
                 .rawQuery("SELECT scheduled_date, synced FROM local_jobs WHERE job_Id = 'JOB-NO1'")
                 .get()
                 .front();
  // The date is stored as an integer of microseconds since the epoch, so it is compared as a
  // number and not as text.
  EXPECT_EQ(row["scheduled_date"].asInteger(), start.microsecondsSinceEpoch());
  // localJob wrote 1, so 0 here proves the new date marked the row as not yet synced.
  EXPECT_EQ(row["synced"].asInteger(), 0);
  const std::vector<AssignedResource> want = {
      {4, "Lathe", "workstation"}, {cy, "Cy", "technician"}, {9, "Torque set", "specialty_tool"}};
  // Cy stands in Ann's position between the two tools. The comparison covers order as well as
  // content, so moving the technician to the end would fail it.
  EXPECT_EQ(wait(resources.readLocal("JOB-NO1")), want);
  // The services are locals whose hooks reach into the fixture, so writes still running in the
  // background have to finish before the test returns and destroys them.
  wait(sched->backgroundWritesDone());
}

TEST_F(JobPageBackendTest, AJobOnlyOnTheDeviceGetsTheDateAndNoAssignment) {
  // No backend id is given, so there is no job row on the backend that a technician could be
  // assigned to.
  localJob(device_->db(), "JOB-NO2", std::nullopt);
  auto sched = scheduling();
  NextOpeningService openings(*sched);
  const std::int64_t ann = technician("Ann");
  const DateTime start = DateTime::local(2027, 2, 4, 8, 0);
  wait(openings.applyToJob("JOB-NO2", NextOpening{.start = start, .technicianId = ann}));
  // Ann was created in this test and assigned to nothing, so a row under her id in any job could
  // come from applyToJob alone.
  EXPECT_TRUE(sql("select 1 from public.job_technicians where technician_id = $1::bigint",
                  {std::to_string(ann)})
                  .empty());
  auto row = device_->db()
                 .rawQuery("SELECT scheduled_date FROM local_jobs WHERE job_Id = 'JOB-NO2'")
                 .get()
                 .front();
  EXPECT_EQ(row["scheduled_date"].asInteger(), start.microsecondsSinceEpoch());
  wait(sched->backgroundWritesDone());
}

TEST_F(JobPageBackendTest, BlankLocalNotesAreFetchedFromTheBackendOnceWhileSignedIn) {
  // Declared before the page's tester, so it is destroyed after it and the page has a database for
  // as long as it lives.
  testing::ManagedDatabase local;
  const std::int64_t job = backendJob("JOB-NT1", "Gate code 4321");
  localJob(local.db(), "JOB-NT1", job);
  int fetches = 0;
  {
    // The inner block destroys the page before the count is read, so a second fetch made up to its
    // teardown would also be seen.
    WidgetTester t;
    openSignedIn(t, "JOB-NT1", &fetches);
    waitForFetchedNotes(t, local, "JOB-NT1");
    // Opening the Notes tab checks the fetched text on screen, and it also gives the page a chance
    // to fetch again, which the count after the block rules out.
    t.tap(find::text("Notes"));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(find::textContaining("Gate code 4321")));
  }
  EXPECT_EQ(fetches, 1);
}

// The job is a local row: the page shows it before any request is answered, also while the
// backend's notes of a row without any are still to come.
TEST_F(JobPageBackendTest, ItsJobShowsBeforeAnyRoundOfRequests) {
  testing::ManagedDatabase local;
  const std::int64_t job = backendJob("JOB-RD1", "Gate code 4321");
  localJob(local.db(), "JOB-RD1", job);
  // localJob stores no date, so one is added here to give the meta line the text 3/1/2027 to wait
  // for.
  sqlite::ColumnValues when{
      {"scheduled_date", DateTime::local(2027, 3, 1, 9, 0).microsecondsSinceEpoch()}};
  local.db().update("local_jobs", when, "job_Id = ?", {"JOB-RD1"}).get();
  int fetches = 0;
  auto notes = std::make_shared<base::Completer<void>>();
  WidgetTester t;
  // The counter starts after the backend job exists and before the page opens, so it covers the
  // page's own requests.
  http::testing::ClientRounds rounds;
  openSignedIn(t, "JOB-RD1", &fetches, notes);
  t.pumpUntil([&] { return t.exists(find::textContaining("Scheduled 3/1/2027")); },
              "the job's meta line");
  // The notes fetch is held at its gate at this point, so the job on screen came from the local
  // row alone.
  EXPECT_EQ(rounds.rounds(), 0) << rounds.requests() << " requests";
  // Opening the gate lets the held fetch go on to the backend. The count of one then shows that
  // the wait did not lead the page to ask again.
  notes->complete();
  waitForFetchedNotes(t, local, "JOB-RD1");
  EXPECT_EQ(fetches, 1);
}

}  // namespace
}  // namespace app
