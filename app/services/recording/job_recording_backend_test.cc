// Unplanned jobs against the local backend, signed in through the app's services: the row saved
// on the device, its push or the queued sync, the client assigned later, the raised number and
// the launcher that opens the job page.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/auth/login_page_test_support.h"
#include "app/auth/multi_session_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/backend/supabase/secure_storage.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/backend/supabase/supabase_config_service.h"
#include "app/services/foundation/app_state.h"
#include "app/services/identity/auth_service.h"
#include "app/services/jobs/job_id_resolver.h"
#include "app/services/jobs/job_id_service.h"
#include "app/services/recording/job_recording_service.h"
#include "app/services/recording/launcher_test_support.h"
#include "app/services/testing/app_backend_test.h"
#include "app/services/timer/active_job_timer_service.h"
#include "platform/prefs/preferences.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using supabase::testing::wait;
using SyncRequests = std::vector<std::pair<bool, bool>>;

class JobRecordingBackendTest : public testing::AppBackendTest {
 protected:
  JobRecordingBackendTest() : AppBackendTest({.signedIn = false}) {}

  void SetUp() override {
    AppBackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ActiveJobTimerService::instance().resetForTesting(prefs_);
    WxAppState::instance().organizationId.reset();
    db().rawDelete("DELETE FROM local_jobs").get();
    db().rawInsert(
            "INSERT OR IGNORE INTO local_clients (client_id, first_name, synced) "
            "VALUES ('C-1', 'Ann', 0)")
        .get();
  }
  void TearDown() override {
    if (env_.url.empty()) return;
    wait(service_.backgroundWork());
    AppBackendTest::TearDown();
    WxAppState::instance().isOnline = false;
    WxAppState::instance().organizationId.reset();
    ActiveJobTimerService::instance().resetForTesting(nullptr);
  }

  // Signs in a new user who owns an organization; gives its id.
  std::string signInOwner(const std::string& orgName) {
    email_ = newOwner("unplanned", orgName);
    signIn(email_);
    EXPECT_TRUE(AuthService::instance().organizationContext());
    return orgs_[email_];
  }
  sqlite::Database& db() { return db_.db(); }
  sqlite::Row localJob(const std::string& jobId) {
    auto rows = db().rawQuery("SELECT * FROM local_jobs WHERE job_id = ?", {jobId}).get();
    EXPECT_EQ(rows.size(), 1u) << jobId;
    return rows.empty() ? sqlite::Row() : rows.front();
  }
  template <typename T>
  std::string refusal(base::Future<T> f) {
    try {
      wait(f);
    } catch (const RecordingStateError& e) {
      return e.what();
    }
    return "no refusal";
  }
  void timerOn(const std::string& jobId) {
    wait(prefs_->setString(
        ActiveJobTimerService::kPrefKey,
        R"({"localJobId":")" + jobId + R"(","clientId":null,"accumulatedMs":5,"isRunning":true})"));
    wait(ActiveJobTimerService::instance().initialize());
  }

  std::string email_;
  testing::ManagedDatabase db_;
  SyncRequests requests_;
  JobIdService ids_{&JobIdResolver::appContext,
                    [] { return AuthService::instance().canManageOrganization(); }};
  JobRecordingService service_{
      &JobIdResolver::appContext,
      [this](bool force, bool pushOnly) { requests_.emplace_back(force, pushOnly); }, ids_};
};

TEST_F(JobRecordingBackendTest, RecordedForAClientIsSavedInProgressPushedAndNumbered) {
  const std::string org = signInOwner("Record Co");
  const RecordedJob job = wait(service_.createUnplannedJob(std::string(" C-1 ")));
  EXPECT_EQ(job.jobId, "JOB001");
  EXPECT_TRUE(job.title.starts_with("Unplanned · ")) << job.title;

  const sqlite::Row row = localJob(job.jobId);
  EXPECT_EQ(row["status"], sqlite::Value("in_progress"));
  EXPECT_EQ(row["client_id"], sqlite::Value("C-1"));
  EXPECT_EQ(row["dispatcher_notes"], sqlite::Value("Created via Record Job"));
  EXPECT_EQ(row["organization_id"], sqlite::Value(org));
  EXPECT_EQ(row["title"], sqlite::Value(job.title));

  wait(service_.backgroundWork());
  EXPECT_TRUE(requests_.empty());
  EXPECT_EQ(localJob(job.jobId)["synced"], sqlite::Value(1));
  EXPECT_EQ(sql("select j.status, j.title, c.client_id from public.jobs j join public.clients "
                "c on c.id = j.client_id where j.organization_id = $1 and j.job_id = 'JOB001'",
                {org}),
            (base::Json::array(
                {{{"status", "in_progress"}, {"title", job.title}, {"client_id", "C-1"}}})));
  EXPECT_EQ(
      sql("select job_id_next_number::text as n from public.organizations where id = $1", {org}),
      base::Json::parse(R"([{"n":"2"}])"));

  // The next one follows the raised number.
  EXPECT_EQ(wait(service_.createUnplannedJob()).jobId, "JOB002");
}

TEST_F(JobRecordingBackendTest, StartedFromTheTimerStaysHereUntilAClientIsAssigned) {
  const std::string org = signInOwner("Timer Co");
  const RecordedJob job = wait(service_.createUnplannedJob());
  wait(service_.backgroundWork());
  sqlite::Row row = localJob(job.jobId);
  EXPECT_EQ(row["client_id"], sqlite::Value(""));
  EXPECT_EQ(row["dispatcher_notes"], sqlite::Value("Started from the timer"));
  EXPECT_EQ(row["synced"], sqlite::Value(0));
  EXPECT_TRUE(requests_.empty());
  EXPECT_TRUE(sql("select id from public.jobs where organization_id = $1", {org}).empty());

  // The timer runs for this job; the client follows it there.
  timerOn(job.jobId);
  db().rawUpdate("UPDATE local_jobs SET client_vehicle_id = 9 WHERE job_id = ?", {job.jobId}).get();
  wait(service_.assignClient(" C-1 ", job.jobId));
  row = localJob(job.jobId);
  EXPECT_EQ(row["client_id"], sqlite::Value("C-1"));
  EXPECT_TRUE(row["client_vehicle_id"].isNull());
  EXPECT_EQ(ActiveJobTimerService::instance().state().clientId, "C-1");

  wait(service_.backgroundWork());
  EXPECT_TRUE(requests_.empty());
  EXPECT_EQ(localJob(job.jobId)["synced"], sqlite::Value(1));
  EXPECT_EQ(sql("select c.client_id from public.jobs j join public.clients c on c.id = "
                "j.client_id where j.organization_id = $1 and j.job_id = $2",
                {org, job.jobId}),
            base::Json::parse(R"([{"client_id":"C-1"}])"));
}

TEST_F(JobRecordingBackendTest, AnotherJobsTimerIsLeftAlone) {
  signInOwner("Other Timer Co");
  const RecordedJob job = wait(service_.createUnplannedJob());
  timerOn("JOB-ELSEWHERE");
  wait(service_.assignClient("C-1", job.jobId));
  EXPECT_EQ(ActiveJobTimerService::instance().state().clientId, std::nullopt);
  // A job that is not on this device gets no client and says so.
  EXPECT_EQ(refusal(service_.assignClient("C-1", "JOB-ELSEWHERE")), "No local job JOB-ELSEWHERE");
  wait(service_.backgroundWork());
  EXPECT_EQ(ActiveJobTimerService::instance().state().clientId, std::nullopt);
}

TEST_F(JobRecordingBackendTest, AFailedPushIsLeftToAForcedPushOnlySync) {
  const std::string org = signInOwner("Deferred Co");
  // A client that is neither on this device nor on the backend: the push cannot resolve it.
  const RecordedJob job = wait(service_.createUnplannedJob(std::string("C-nowhere")));
  wait(service_.backgroundWork());
  EXPECT_EQ(requests_, (SyncRequests{{true, true}}));
  EXPECT_EQ(localJob(job.jobId)["synced"], sqlite::Value(0));
  EXPECT_TRUE(sql("select id from public.jobs where organization_id = $1", {org}).empty());
}

TEST_F(JobRecordingBackendTest, SignedOutTheJobIsQueuedOrRefusedWithoutAnOrganization) {
  // No organization anywhere: the personal one cannot be made without a user.
  EXPECT_EQ(refusal(service_.createUnplannedJob(std::string("C-1"))), "Sign in first.");
  EXPECT_TRUE(db().rawQuery("SELECT 1 FROM local_jobs").get().empty());

  WxAppState::instance().organizationId = "11111111-2222-3333-4444-555555555555";
  const RecordedJob job = wait(service_.createUnplannedJob(std::string("C-1")));
  wait(service_.backgroundWork());
  EXPECT_EQ(requests_, (SyncRequests{{true, true}}));
  const sqlite::Row row = localJob(job.jobId);
  EXPECT_EQ(row["organization_id"], sqlite::Value("11111111-2222-3333-4444-555555555555"));
  EXPECT_EQ(row["synced"], sqlite::Value(0));

  wait(service_.assignClient("C-2", job.jobId));
  wait(service_.backgroundWork());
  EXPECT_EQ(requests_, (SyncRequests{{true, true}, {true, true}}));
}

TEST_F(JobRecordingBackendTest, StoppingTheTimerRemovesTheUsersRowOnlyWhenOnline) {
  signInOwner("Stop Co");
  const std::string userId = AuthService::instance().currentUser()->id;
  sql("insert into public.active_job_timers (user_id, local_job_id, is_running) values "
      "($1, 'J1', true)",
      {userId});
  auto rows = [&] {
    return sql("select id from public.active_job_timers where user_id = $1", {userId}).size();
  };
  auto& timer = ActiveJobTimerService::instance();
  timerOn("J1");
  wait(timer.stop());
  wait(timer.pendingCloudWork());
  EXPECT_EQ(rows(), 1u) << "offline: nothing is sent";

  WxAppState::instance().isOnline = true;
  timerOn("J1");
  wait(timer.stop());
  wait(timer.pendingCloudWork());
  EXPECT_EQ(rows(), 0u);
  EXPECT_FALSE(timer.state().hasActiveJob());
}

TEST_F(JobRecordingBackendTest, TheLauncherOpensTheNewJobsPageToStartTheTimer) {
  const std::string org = signInOwner("Launch Co");
  JobRecordingService::instance();  // the launcher uses the app's own service
  ui::WidgetTester t;
  testing::LauncherHarness screen;
  screen.open(t);
  t.tap(ui::find::text("Start"));
  testing::pumpUntil(
      t, [&] { return screen.jobPage.has_value(); }, "the job page");
  ASSERT_TRUE(screen.jobPage);
  const auto& query = screen.jobPage->queryParameters;
  const auto jobId = query.find("jobID");
  ASSERT_NE(jobId, query.end());
  EXPECT_EQ(localJob(jobId->second)["status"], sqlite::Value("in_progress"));
  EXPECT_TRUE(query.at("jobTitle").starts_with("Unplanned · "));
  EXPECT_EQ(query.at("autoStart"), "true");
  EXPECT_FALSE(query.contains("clientID"));
  EXPECT_FALSE(screen.result->isReady()) << "done only when the job page closes";
  screen.router->pop();
  testing::pumpUntil(
      t, [&] { return screen.result->isReady(); }, "the launcher");
  EXPECT_TRUE(screen.result->get());
  wait(JobRecordingService::instance().backgroundWork());
}

TEST_F(JobRecordingBackendTest, AScreenClosedMeanwhileOpensNoJobPage) {
  signInOwner("Closed Co");
  ui::WidgetTester t;
  testing::LauncherHarness screen;
  screen.open(t);
  t.tap(ui::find::text("Start"));
  ASSERT_FALSE(screen.result->isReady()) << "the job is still being made";
  screen.router->go("/elsewhere");
  testing::pumpUntil(
      t, [&] { return screen.result->isReady(); }, "the launcher");
  EXPECT_FALSE(screen.result->get());
  EXPECT_FALSE(screen.jobPage);
  EXPECT_TRUE(t.exists(ui::find::text("Another screen")));
  wait(JobRecordingService::instance().backgroundWork());
}

TEST_F(JobRecordingBackendTest, TheLauncherShowsWhyNoJobWasMade) {
  ui::WidgetTester t;
  testing::LauncherHarness screen;
  screen.open(t);
  t.tap(ui::find::text("Start"));
  testing::pumpUntil(
      t, [&] { return screen.result->isReady(); }, "the launcher");
  EXPECT_FALSE(screen.result->get());
  EXPECT_TRUE(t.exists(ui::find::text("Sign in first.")));
  EXPECT_FALSE(screen.jobPage);
}

}  // namespace
}  // namespace app
