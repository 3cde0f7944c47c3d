// Two app instances of one user, each with its own local database and timer, over one backend:
// a session started on one device and stopped on the other ends everywhere and is counted once.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/backend/sqlite/queries/update.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/custom_code/actions/job_sync_actions.h"
#include "app/custom_code/actions/session_sync_actions.h"
#include "app/custom_code/actions/testing/device_backend_test.h"
#include "app/custom_code/actions/testing/sync_devices.h"
#include "app/services/identity/auth_service.h"
#include "app/services/timer/active_job_timer_service.h"
#include "app/services/timesheets/timesheet_service.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using base::DateTime;
using supabase::testing::wait;

struct Instance {
  std::unique_ptr<testing::Device> device;
  std::unique_ptr<ActiveJobTimerService> timer;
  std::shared_ptr<prefs::InMemoryPreferences> prefs =
      std::make_shared<prefs::InMemoryPreferences>();

  Instance(const supabase::testing::BackendEnv& env, const std::string& email,
           const std::string& org) {
    device = std::make_unique<testing::Device>(env, email, org);
    open(org);
  }
  // Starts the app (again): a fresh timer over the same preferences and database.
  void open(const std::string& org) {
    timer.reset();
    const SyncContext ctx = device->ctx();
    ActiveJobTimerService::Environment e;
    e.preferences = prefs;
    e.userId = [client = ctx.client]() -> std::optional<std::string> {
      auto user = client->auth().currentUser();
      if (!user) return std::nullopt;
      return user->id;
    };
    e.organizationId = [org] { return std::optional<std::string>(org); };
    e.isOnline = [] { return true; };
    e.backend = [client = ctx.client] { return client; };
    e.database = [db = ctx.db] { return db; };
    timer = std::make_unique<ActiveJobTimerService>(e);
    wait(timer->initialize());
  }
  sqlite::Database& db() { return device->db(); }
  void push() { wait(syncLocalJobSessionsToSupabase(device->ctx())); }
  void pull() { wait(pullJobSessionsFromSupabase(device->ctx())); }
  void settle() { wait(timer->pendingCloudWork()); }
};

class TimerDevicesBackendTest : public testing::DeviceBackendTest {
 protected:
  TimerDevicesBackendTest()
      : DeviceBackendTest({.tag = "timerdevices", .organization = "Two Vans Co"}) {}

  void SetUp() override {
    DeviceBackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    a_ = std::make_unique<Instance>(env_, email_, org_);
    b_ = std::make_unique<Instance>(env_, email_, org_);
    userId_ = a_->device->ctx().client->auth().currentUser()->id;
    sql("insert into public.technicians (organization_id, full_name, "
        "hourly_rate, is_active, user_id) values ($1::uuid, 'Tess', 20, true, "
        "$2::uuid)",
        {org_, userId_});
  }
  void TearDown() override {
    a_.reset();
    b_.reset();
    AuthService::instance().setOrganizationContext(std::nullopt);
    AuthService::instance().setCurrentUser(std::nullopt);
    if (!env_.url.empty()) SupaLoom::dispose();
  }

  std::string userId_;
  std::unique_ptr<Instance> a_, b_;
};

TEST_F(TimerDevicesBackendTest, StartedOnOneStoppedOnTheOtherEndsEverywhereAndCountsOnce) {
  // The job, typed on A and known to both.
  a_->db()
      .rawInsert(
          "INSERT INTO local_clients (client_id, first_name, synced) VALUES ('C-1', 'Ann', 0)")
      .get();
  a_->db()
      .insert("local_jobs", {{"job_Id", "J-1"},
                             {"client_id", "C-1"},
                             {"title", "Boiler"},
                             {"status", "open"},
                             {"synced", 0}})
      .get();
  wait(syncLocalJobsToSupabase(a_->device->ctx()));
  wait(pullJobsFromSupabase(b_->device->ctx()));

  // Session ids are unique across the backend's organizations.
  const std::string sid = generateSessionUUID();
  // Start on A, its start then fixed 90 minutes earlier, as the job page writes them.
  wait(performStartJob(a_->db(), "J-1", "", sid, userId_));
  wait(performWorkSessionInterval(a_->db(), sid));
  wait(a_->timer->start("C-1", "Boiler", "J-1", sid));
  const DateTime start = DateTime::now().subtract(90min);
  wait(performMoveOpenSessionStart(a_->db(), -(90min / 1ms), sid, start.toUtc().toIso8601String()));
  wait(a_->timer->retargetSessionStart(sid, start, 90min / 1ms));
  a_->settle();
  a_->push();

  // B's job page: the session comes in and the timer is followed.
  b_->pull();
  EXPECT_TRUE(wait(b_->timer->hydrateFromCloud("J-1")));
  ASSERT_TRUE(b_->timer->state().isRunning);
  EXPECT_EQ(b_->timer->state().sessionId, sid);

  // Stop on B, as the job page ends a session, then its push.
  const std::int64_t work = b_->timer->state().elapsedMs(DateTime::now());
  EXPECT_GE(work, 90min / 1ms);
  wait(performCloseFinalInterval(b_->db(), sid));
  wait(performFinalizeSessionDuration(b_->db(), sid));
  (void)wait(performUpdateSessionDuration(b_->db(), work, sid));
  wait(b_->timer->stop());
  b_->settle();
  b_->push();

  // A's next pass: the timer goes idle and the session is closed there too.
  EXPECT_TRUE(wait(a_->timer->hydrateFromCloud("J-1")));
  EXPECT_FALSE(a_->timer->state().hasActiveJob());
  a_->pull();
  auto rows =
      a_->db()
          .rawQuery("SELECT end_time, duration FROM local_job_sessions WHERE session_id = ?", {sid})
          .get();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_FALSE(rows[0]["end_time"].isNull());
  EXPECT_EQ(rows[0]["duration"].asInteger() / 60'000, 90);
  // A's next start finds the session closed and keeps the timer idle.
  a_->open(org_);
  EXPECT_FALSE(a_->timer->state().hasActiveJob());

  // The owner's timesheet of the week holds the session once, with Tess.
  SupaLoom::reinitialize(env_.anonKey, env_.url);
  ASSERT_TRUE(wait(SupaLoom::client()->auth().signInWithPassword(email_, testing::kDevicePassword))
                  .session);
  AuthService::instance().setCurrentUser(*SupaLoom::client()->auth().currentUser());
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = org_, .role = "owner"});
  const DateTime week = TimesheetService::weekStart(start);
  auto summaries =
      wait(TimesheetService::instance().buildSummaries(week, TimesheetService::weekEnd(week)));
  ASSERT_EQ(summaries.size(), 1u);
  EXPECT_EQ(summaries[0].name, "Tess");
  ASSERT_EQ(summaries[0].entries.size(), 1u);
  EXPECT_EQ(summaries[0].entries[0].durationMinutes, 90);
  EXPECT_EQ(summaries[0].totalHours().toString(2), "1.50");
}

}  // namespace
}  // namespace app
