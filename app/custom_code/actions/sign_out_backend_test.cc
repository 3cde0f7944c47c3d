// Sign-out against the local backend with edits that have not reached it: they are pushed first,
// and what cannot go up (offline) keeps the workspace for the next sign-in of the same user.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/auth/multi_session_manager.h"
#include "app/backend/sqlite/local_workspace_service.h"
#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/backend/supabase/supabase_config_service.h"
#include "app/custom_code/actions/auth_sign_out.h"
#include "app/custom_code/actions/testing/fault_proxy.h"
#include "app/custom_code/actions/testing/proxied_app_backend_test.h"
#include "app/custom_code/actions/testing/sync_devices.h"
#include "app/services/identity/auth_service.h"
#include "app/services/sync/sync_context.h"
#include "platform/prefs/preferences.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using supabase::testing::wait;
using testing::FaultProxy;

// Each test drives the app's own sign-in and sign-out through a proxy that can refuse requests,
// then compares three places: the local tables, the backend's tables and the preference naming the
// workspace's last user.
class SignOutBackendTest : public testing::ProxiedAppBackendTest {
 protected:
  // Starts signed out, so each test chooses when, and as whom, the first sign-in happens.
  SignOutBackendTest() : ProxiedAppBackendTest({.signedIn = false}) {}

  void SetUp() override {
    ProxiedAppBackendTest::SetUp();
    // A skip or fatal failure in the base only returns from the base's SetUp, so it has to be
    // checked again here before the backend is used.
    if (IsSkipped() || HasFatalFailure()) return;
    installUnsyncedPush();
    ownerEmail_ = newOwner("signout", "Sign-out Co");
    org_ = orgs_[ownerEmail_];
  }
  void TearDown() override {
    // No backend URL means there was no backend to run against, so there is nothing to undo.
    if (env_.url.empty()) return;
    // A test may end offline; the network comes back before settling and before the base's
    // teardown.
    online(true);
    settle();
    // The service is a singleton that outlives the test, so the push installed in SetUp is removed
    // here.
    LocalWorkspaceService::instance().setUnsyncedPush(nullptr);
    ProxiedAppBackendTest::TearDown();
  }

  static sqlite::Database& db() { return *SQLiteManager::database(); }
  void online(bool on) {
    // The flag is captured by value because the policy is called for requests long after this
    // function has returned.
    proxy_->policy = [on](const testing::ProxyRequest&) {
      return on ? FaultProxy::Step::kForward : FaultProxy::Step::kRefuse;
    };
  }
  void signIn() {
    AppBackendTest::signIn(ownerEmail_);
    ASSERT_TRUE(AuthService::instance().organizationContext());
    ASSERT_EQ(AuthService::instance().organizationContext()->organizationId, org_);
  }
  void signOut() {
    try {
      wait(AuthService::instance().signOut());
    } catch (...) {
      // Offline the backend never hears of it; the session here is gone all the same.
    }
    settle();
  }
  // A job with its client, typed here and not yet pushed.
  void typeJob(const std::string& jobId) {
    db().rawInsert("INSERT INTO local_clients (client_id, first_name, organization_id, synced) "
                   "VALUES ('C-9', 'Ann', ?, 0)",
                   {org_})
        .get();
    db().insert("local_jobs", {{"job_Id", jobId},
                               {"client_id", "C-9"},
                               {"title", "Boiler"},
                               {"status", "open"},
                               {"organization_id", org_},
                               {"scheduled_date", 1'767'225'600'000'000LL},
                               {"synced", 0}})
        .get();
  }
  // The condition is pasted into the SQL as it stands; "1" counts every job.
  std::int64_t localRows(const std::string& where) {
    return db().rawQuery("SELECT COUNT(*) AS n FROM local_jobs WHERE " + where).get()[0]["n"]
        .asInteger();
  }
  std::int64_t backendJobs(const std::string& jobId) {
    auto rows =
        sql("select count(*) as n from public.jobs where organization_id = $1 and job_id = $2",
            {org_, jobId});
    // An unreadable count becomes -1, which matches neither the 0 nor the 1 the tests expect.
    return usableId(rows[0]["n"]).value_or(-1);
  }

  testing::ManagedDatabase local_;
};

TEST_F(SignOutBackendTest, OfflineEditsOutliveTheSignOutAndSyncAfterTheNextSignIn) {
  online(true);
  signIn();
  // Read before the sign-out, after which there is no current user to ask.
  const std::string userId = AuthService::instance().currentUser()->id;
  typeJob("J-OFF");

  online(false);
  signOut();
  EXPECT_FALSE(AuthService::instance().currentUser());
  EXPECT_EQ(localRows("job_Id = 'J-OFF' AND synced = 0"), 1) << "nothing reached the backend";
  EXPECT_EQ(prefs_->getString(LocalWorkspaceService::kLastUserKey), userId);

  online(true);
  signIn();
  EXPECT_EQ(localRows("job_Id = 'J-OFF' AND synced = 0"), 1) << "the same user finds the edit";
  // Signing in has not pushed the job, so the 1 found below comes from the sign-out's own push.
  EXPECT_EQ(backendJobs("J-OFF"), 0);

  // Online the sign-out pushes first, and only then empties.
  signOut();
  EXPECT_EQ(backendJobs("J-OFF"), 1);
  EXPECT_EQ(localRows("1"), 0);
  // With nothing kept back, the workspace no longer belongs to anyone.
  EXPECT_FALSE(prefs_->getString(LocalWorkspaceService::kLastUserKey));
}

TEST_F(SignOutBackendTest, AColleagueSigningInFindsTheKeptEditsHeldBackAndNeverPushesThem) {
  online(true);
  signIn();
  const std::string first = AuthService::instance().currentUser()->id;
  typeJob("J-HELD");
  online(false);
  signOut();

  // A colleague in the same organization: its session could push them, and must not.
  online(true);
  const std::string other = testing::signUpUser(env_, "signout-other");
  // Membership must exist before the sign-in, so that the colleague's context resolves to this
  // organization.
  sql("insert into public.organization_members (organization_id, user_id, role) "
      "select $1::uuid, u.id, 'admin' from auth.users u where u.email = $2",
      {org_, other});
  wait(AuthService::instance().signInWithEmail(other, testing::kDevicePassword));
  wait(AuthService::instance().waitUntilPostLoginReady());
  settle();
  // Being in the same organization rules out an organization mismatch as the reason the job stays
  // unpushed.
  ASSERT_EQ(AuthService::instance().organizationContext()->organizationId, org_);
  EXPECT_EQ(LocalWorkspaceService::instance().keptForPreviousOwner(), 2) << "job and client";
  EXPECT_EQ(localRows("job_Id = 'J-HELD'"), 1);
  EXPECT_EQ(prefs_->getString(LocalWorkspaceService::kLastUserKey), first);
  EXPECT_EQ(backendJobs("J-HELD"), 0) << "another user's session never pushes them";

  // Signing that user out again leaves them for their owner.
  signOut();
  EXPECT_EQ(localRows("job_Id = 'J-HELD'"), 1);
  EXPECT_EQ(prefs_->getString(LocalWorkspaceService::kLastUserKey), first);
}

}  // namespace
}  // namespace app
