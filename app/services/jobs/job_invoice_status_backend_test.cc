// The invoiced flag against the local backend: the local row at once, the backend soon after,
// and, with the backend out of reach, a warning within the 5-second limit and a forced push-only
// sync that carries the flag later.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/custom_code/actions/job_sync_actions.h"
#include "app/custom_code/actions/testing/dead_port.h"
#include "app/custom_code/actions/testing/device_backend_test.h"
#include "app/custom_code/actions/testing/sync_devices.h"
#include "app/services/foundation/app_logger.h"
#include "app/services/jobs/job_invoice_status_service.h"
#include "app/services/sync/job_auto_sync_service.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;
using testing::DeadPort;
using testing::Device;

// Tests watch three things beside the rows: the change notices of the service, the sync requests
// it makes, and its warnings in the app log.
class InvoicedFlagTest : public testing::DeviceBackendTest {
 protected:
  InvoicedFlagTest() : DeviceBackendTest({.tag = "invoiced", .organization = "Invoice Co"}) {}

  void SetUp() override {
    DeviceBackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    device_ = ownerDevice({"local_jobs", "local_clients"});
  }

  // A job on the backend and, as the last pull left it, on the device.
  std::int64_t pulledJob(const std::string& jobId, const std::string& org) {
    const std::int64_t id =
        std::stoll(sql("insert into public.jobs (organization_id, job_id, title, status) "
                       "values ($1, $2, 'Boiler', 'open') returning id",
                       {org, jobId})[0]["id"]
                       .get<std::string>());
    // The local row takes the backend's id as its own and is marked synced, which is what ties the
    // two rows together.
    device_->db()
        .insert("local_jobs", {{"id", id},
                               {"job_Id", jobId},
                               {"title", "Boiler"},
                               {"status", "open"},
                               {"organization_id", org},
                               {"synced", 1}})
        .get();
    return id;
  }
  // The row's flag and status; null while the backend has no such job.
  Json backendFlag(const std::string& jobId) {
    // A flag that was never set is null and reads as false here. The cast makes it text, so it is
    // compared with "true" and "false".
    Json rows =
        sql("select coalesce(is_invoiced, false)::text as invoiced, status "
            "from public.jobs where job_id = $1 and organization_id = $2",
            {jobId, org_});
    return rows.empty() ? Json() : rows[0];
  }
  // Runs the main loop until the backend row holds the flag.
  void awaitBackendFlag(const std::string& jobId, bool invoiced) {
    // The backend update goes on after setInvoiced has returned and needs the main loop to run.
    // Each turn waits for an event and then reads the row again; a job not yet on the backend
    // counts as not there yet.
    for (Json row = backendFlag(jobId);
         row.is_null() || row["invoiced"] != (invoiced ? "true" : "false");
         row = backendFlag(jobId))
      g_main_context_iteration(nullptr, TRUE);
  }
  sqlite::Row local(const std::string& jobId) {
    auto rows =
        device_->db()
            .rawQuery("SELECT * FROM local_jobs WHERE job_Id = ? OR job_id = ?", {jobId, jobId})
            .get();
    EXPECT_EQ(rows.size(), 1u) << jobId;
    // An empty row after the failed check keeps front() from being called on an empty result.
    return rows.empty() ? sqlite::Row() : rows.front();
  }
  static bool warned(const std::string& message) {
    for (const auto& e : AppLogger::instance().entries())
      if (e->level == LogLevel::warn && e->tag == "JobInvoiceStatus" && e->message == message)
        return true;
    return false;
  }
  std::unique_ptr<JobInvoiceStatusService> serviceOn(std::function<SyncContext()> ctx) {
    // Sync requests are recorded here and not carried out, so a test that uses this service sees
    // the backend change by the service's own update alone.
    auto svc = std::make_unique<JobInvoiceStatusService>(
        [ctx] { return base::Future<SyncContext>::ready(ctx()); },
        [this](bool force, bool pushOnly) {
          requests_.push_back({force, pushOnly});
        });
    svc->addListener([this] { ++notices_; });
    return svc;
  }

  std::unique_ptr<Device> device_;
  std::vector<std::pair<bool, bool>> requests_;
  int notices_ = 0;
};

TEST_F(InvoicedFlagTest, TheFlagIsWrittenHereAndReachesTheBackend) {
  pulledJob("JOB-I", org_);
  auto svc = serviceOn([this] { return device_->ctx(); });

  wait(svc->setInvoiced(true, " JOB-I "));
  EXPECT_EQ(notices_, 1);
  sqlite::Row row = local("JOB-I");
  EXPECT_EQ(row["is_invoiced"], sqlite::Value(1));
  // Marking the job invoiced also moves its status from open to complete.
  EXPECT_EQ(row["status"], sqlite::Value("complete"));
  // The row stays marked as unsynced, so a later push would still carry the flag if the direct
  // update did not arrive.
  EXPECT_EQ(row["synced"], sqlite::Value(0));
  awaitBackendFlag("JOB-I", true);
  EXPECT_EQ(backendFlag("JOB-I")["status"], "complete");

  // Both sides get a status that is neither open nor complete, so the checks below would notice if
  // clearing the flag wrote either of them.
  sql("update public.jobs set status = 'in_progress' where job_id = 'JOB-I'");
  device_->db().rawUpdate("UPDATE local_jobs SET status = 'in_progress'").get();
  wait(svc->setInvoiced(false, "JOB-I"));
  EXPECT_EQ(notices_, 2);
  EXPECT_EQ(local("JOB-I")["is_invoiced"], sqlite::Value(0));
  EXPECT_EQ(local("JOB-I")["status"], sqlite::Value("in_progress"));
  awaitBackendFlag("JOB-I", false);
  EXPECT_EQ(backendFlag("JOB-I")["status"], "in_progress");

  // A blank id is dropped without a notice. No sync was asked for in the whole test, since the
  // backend could be reached.
  wait(svc->setInvoiced(true, "   "));
  EXPECT_EQ(notices_, 2);
  EXPECT_TRUE(requests_.empty());
}

TEST_F(InvoicedFlagTest, WithTheBackendAwayAWarningComesWithinFiveSecondsAndAPushIsAsked) {
  device_->db()
      .rawInsert(
          "INSERT INTO local_clients (client_id, first_name, synced) VALUES ('C-1', 'Ann', 0)")
      .get();
  device_->db()
      .insert("local_jobs", {{"job_Id", "JOB-OFF"},
                             {"client_id", "C-1"},
                             {"title", "Boiler"},
                             {"status", "open"},
                             {"scheduled_date", 1'767'225'600'000'000LL},
                             {"synced", 0}})
      .get();
  const std::string message = "Cloud is_invoiced update deferred for JOB-OFF";

  // The loop value is also the flag that is set. The first round sends false for a job the backend
  // does not have yet, and the second sends true, so the wait at the end of the second cannot be
  // met by what the first left behind.
  for (bool hangs : {false, true}) {
    SCOPED_TRACE(hangs ? "backend hangs" : "backend stopped");
    // Both rounds log the same text, so the first warning would otherwise pass for the second.
    AppLogger::resetInstanceForTesting();
    // The limit and the debounce are measured on this clock, so the test steps through them
    // without waiting.
    base::FakeClock clock;
    DeadPort port(hangs);
    auto away = supabase::SupabaseClient::create(port.url(), env_.anonKey);
    int pulls = 0;
    // The real background pass, pushing this device's jobs once the backend is back.
    JobAutoSyncService sync(JobAutoSyncService::Hooks{
        [] { return true; },
        {[this]() -> base::Future<void> { co_await syncLocalJobsToSupabase(device_->ctx()); }},
        {[&pulls]() -> base::Future<void> {
          ++pulls;
          co_return;
        }},
        {},
        {}});
    // The unreachable client goes to this service alone. The push above uses the device's own
    // context and so reaches the live backend.
    JobInvoiceStatusService svc(
        [this, away] {
          SyncContext c = device_->ctx();
          c.client = away;
          return base::Future<SyncContext>::ready(c);
        },
        [&sync](bool force, bool pushOnly) { sync.requestSync(force, pushOnly); });

    wait(svc.setInvoiced(hangs, "JOB-OFF"));
    EXPECT_EQ(local("JOB-OFF")["is_invoiced"], sqlite::Value(hangs ? 1 : 0));
    if (hangs) {
      // These turns do not block. They let the request start and its time limit begin before the
      // clock moves.
      for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
      // The two steps pin the limit: no warning at 4999 ms, a warning at 5000. A stopped backend
      // fails by itself, so that round needs no step of the clock.
      clock.advance(std::chrono::milliseconds(4999));
      EXPECT_FALSE(warned(message));
      clock.advance(std::chrono::milliseconds(1));
    } else {
      while (!warned(message)) g_main_context_iteration(nullptr, TRUE);
    }
    EXPECT_TRUE(warned(message));
    EXPECT_EQ(local("JOB-OFF")["synced"], sqlite::Value(0));

    // The request is forced and push-only: it runs after the debounce and pulls nothing.
    clock.advance(JobAutoSyncService::kDebounce);
    while (sync.isRunning() || !sync.lastGoodPass()) g_main_context_iteration(nullptr, TRUE);
    // The loop above ends after a good pass, so zero means that the pass left out the pull, not
    // that it has yet to run.
    EXPECT_EQ(pulls, 0);
    awaitBackendFlag("JOB-OFF", hangs);
    // The push has now confirmed the row, which clears the mark left by the failed update.
    EXPECT_EQ(local("JOB-OFF")["synced"], sqlite::Value(1));
    away->dispose();
  }
}

// Starts from a backend id, which must lead to the local row of the same job in the current
// organization.
TEST_F(InvoicedFlagTest, AnInvoiceForABackendJobMarksItsLocalRow) {
  const std::int64_t id = pulledJob("JOB-M", org_);
  auto svc = serviceOn([this] { return device_->ctx(); });
  wait(svc->markInvoicedForSupabaseJobId(id));
  EXPECT_EQ(notices_, 1);
  EXPECT_EQ(local("JOB-M")["is_invoiced"], sqlite::Value(1));
  // Unlike setInvoiced with true, this path leaves the status alone on both sides.
  EXPECT_EQ(local("JOB-M")["status"], sqlite::Value("open"));
  awaitBackendFlag("JOB-M", true);
  EXPECT_EQ(backendFlag("JOB-M")["status"], "open");

  // Another organization's job whose business id a local job here also has.
  const std::string other = supabase::testing::organizationOwnedBy(env_, email_, "Other Co");
  const std::int64_t elsewhere =
      std::stoll(sql("insert into public.jobs (organization_id, job_id, title) "
                     "values ($1, 'JOB-X', 'Elsewhere') returning id",
                     {other})[0]["id"]
                     .get<std::string>());
  // Matching by business id alone would lead from the other organization's JOB-X to this unrelated
  // local job and mark it.
  device_->db().insert("local_jobs", {{"job_Id", "JOB-X"}, {"title", "Here"}, {"synced", 0}}).get();
  // An id from another organization, zero and a negative id all end without an error, a notice or
  // a change to the local row.
  for (std::int64_t given : {elsewhere, std::int64_t{0}, std::int64_t{-3}})
    wait(svc->markInvoicedForSupabaseJobId(given));
  EXPECT_EQ(notices_, 1);
  EXPECT_EQ(local("JOB-X")["is_invoiced"], sqlite::Value(0));
}

}  // namespace
}  // namespace app
