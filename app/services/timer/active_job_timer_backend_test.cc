// Two app instances of one user (two services, two preference stores, one backend) following each
// other through the user's row of `active_job_timers`, and an account switch on one device.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/services/timer/active_job_timer_service.h"
#include "platform/prefs/preferences.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

constexpr char kPassword[] = "a long enough password 1";

// The lambdas built in `open()` capture `this`, so a Device must stay at one address while its
// service lives; the fixture holds both as plain members.
struct Device {
  std::shared_ptr<supabase::SupabaseClient> client;
  std::shared_ptr<prefs::InMemoryPreferences> prefs =
      std::make_shared<prefs::InMemoryPreferences>();
  // Read again through the environment on every call, like `online`, so a test can switch account
  // or drop the connection in the middle of a run without reopening the service.
  std::optional<std::string> user;
  bool online = true;
  std::unique_ptr<ActiveJobTimerService> service;

  // Starts the app (again): a fresh service over the same preferences.
  void open() {
    // The old service goes first, so two services never work on the same preferences at once.
    service.reset();
    ActiveJobTimerService::Environment env;
    env.preferences = prefs;
    env.userId = [this] { return user; };
    env.organizationId = [] { return std::optional<std::string>(); };
    env.isOnline = [this] { return online; };
    env.backend = [this] { return client; };
    service = std::make_unique<ActiveJobTimerService>(env);
    wait(service->initialize());
  }
  ActiveJobTimerService& timer() { return *service; }
  // Waits for the cloud writes still under way; without it the other device or a row query could
  // look at the backend too early.
  void settle() { wait(service->pendingCloudWork()); }
};

class TimerPeersBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto env = supabase::testing::BackendEnv::fromEnvironment();
    // The skip returns before `open()`, and TearDown still runs, so it has to cope with null
    // services.
    if (!env) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
    env_ = *env;
    email_ = supabase::testing::uniqueEmail("timer");
    a_.client = supabase::SupabaseClient::create(env_.url, env_.anonKey);
    auto signUp = wait(a_.client->auth().signUp(email_, kPassword));
    ASSERT_TRUE(signUp.session);
    userId_ = signUp.session->user.id;
    b_.client = supabase::SupabaseClient::create(env_.url, env_.anonKey);
    ASSERT_TRUE(wait(b_.client->auth().signInWithPassword(email_, kPassword)).session);
    // Set before `open()`, so that `initialize()` already runs under the signed-up user.
    a_.user = b_.user = userId_;
    a_.open();
    b_.open();
  }
  void TearDown() override {
    a_.service.reset();
    b_.service.reset();
  }
  // Yields an array with one element per row of the user, so an empty result means no timer is
  // stored.
  Json row(const std::string& userId) {
    return supabase::testing::sql(
        env_, "select local_job_id, is_running, is_paused, accumulated_ms from "
              "public.active_job_timers where user_id = $1::uuid",
        {userId});
  }

  supabase::testing::BackendEnv env_;
  std::string email_, userId_;
  Device a_, b_;
};

TEST_F(TimerPeersBackendTest, APauseAndAStopOnOneDeviceReachTheOther) {
  wait(a_.timer().start("C1", "Pump", "J1", "S1"));
  a_.settle();
  EXPECT_TRUE(wait(b_.timer().hydrateFromCloud("J1")));
  EXPECT_TRUE(b_.timer().state().isRunning);
  EXPECT_EQ(b_.timer().state().sessionId, "S1");

  wait(a_.timer().pause("lunch"));
  EXPECT_TRUE(wait(b_.timer().hydrateFromCloud("J1")));
  EXPECT_TRUE(b_.timer().state().isPaused);
  // Exact equality can be asked for because banked work stands still during a pause.
  EXPECT_EQ(b_.timer().state().accumulatedMs, a_.timer().state().accumulatedMs);
  EXPECT_FALSE(wait(b_.timer().hydrateFromCloud("J1")));  // nothing new the second time

  wait(b_.timer().resume());
  wait(b_.timer().stop());
  b_.settle();
  EXPECT_TRUE(row(userId_).empty());
  // A missing row counts as news too: the hydrate returns true and clears the timer that A still
  // showed as paused.
  EXPECT_TRUE(wait(a_.timer().hydrateFromCloud("J1")));
  EXPECT_FALSE(a_.timer().state().hasActiveJob());
}

TEST_F(TimerPeersBackendTest, AnOfflinePauseSurvivesGoingOnline) {
  wait(a_.timer().start("C1", "Pump", "J1", "S1"));
  a_.settle();
  a_.online = false;
  wait(a_.timer().pause("break"));
  EXPECT_TRUE(a_.timer().hasPendingCloudChange());
  EXPECT_EQ(row(userId_)[0]["is_running"], "t");  // the backend still has it running
  // Taken by value, since `a_.open()` below destroys the service that owns the state.
  const std::int64_t banked = a_.timer().state().accumulatedMs;

  a_.open();  // a restart while offline keeps the change pending
  EXPECT_TRUE(a_.timer().hasPendingCloudChange());
  a_.online = true;
  // False means the local state was not replaced. The same call sends the waiting pause, which is
  // why nothing is pending afterwards and the row reads as paused.
  EXPECT_FALSE(wait(a_.timer().hydrateFromCloud("J1")));  // the older running row does not win
  EXPECT_TRUE(a_.timer().state().isPaused);
  EXPECT_EQ(a_.timer().state().accumulatedMs, banked);
  EXPECT_FALSE(a_.timer().hasPendingCloudChange());
  EXPECT_EQ(row(userId_)[0]["is_paused"], "t");  // as the SQL reader gives booleans

  EXPECT_TRUE(wait(b_.timer().hydrateFromCloud("J1")));
  EXPECT_TRUE(b_.timer().state().isPaused);
  EXPECT_EQ(b_.timer().state().accumulatedMs, banked);
}

TEST_F(TimerPeersBackendTest, AnOfflineStopRemovesOnlyTheSessionItStopped) {
  wait(a_.timer().start("C1", "Pump", "J1", "S1"));
  a_.settle();
  a_.online = false;
  wait(a_.timer().stop());
  wait(b_.timer().start("C1", "Pump", "J1", "S2"));  // meanwhile a new session on the other device
  b_.settle();
  a_.online = true;
  // This first hydrate settles the pending stop of S1 and takes nothing over. The row of S2 must
  // outlive it, and only the second hydrate adopts S2.
  EXPECT_FALSE(wait(a_.timer().hydrateFromCloud("J1")));
  EXPECT_EQ(row(userId_).size(), 1u);
  EXPECT_TRUE(wait(a_.timer().hydrateFromCloud("J1")));
  EXPECT_EQ(a_.timer().state().sessionId, "S2");
}

TEST_F(TimerPeersBackendTest, AnAccountSwitchWritesNothingIntoAnotherRow) {
  wait(a_.timer().start("C1", "Pump", "J1", "S1"));
  a_.settle();
  const Json before = row(userId_);

  auto other = wait(a_.client->auth().signUp(supabase::testing::uniqueEmail("timer2"), kPassword));
  ASSERT_TRUE(other.session);
  const std::string otherId = other.session->user.id;
  a_.user = otherId;
  // Pass 0 keeps the running service; pass 1 reopens it over preferences that still hold the first
  // user's timer.
  for (int restart = 0; restart < 2; ++restart) {
    SCOPED_TRACE(restart ? "after a restart" : "signed in");
    if (restart) a_.open();
    EXPECT_FALSE(a_.timer().state().hasActiveJob());
    // With no timer visible to this user, these three actions must change neither row.
    wait(a_.timer().pause("break"));
    wait(a_.timer().retargetClient("C9"));
    wait(a_.timer().stop());
    a_.settle();
    EXPECT_FALSE(wait(a_.timer().hydrateFromCloud("J1")));
    EXPECT_TRUE(row(otherId).empty());
    EXPECT_EQ(row(userId_), before);
  }

  // No reopening here: the timer was only hidden from the other account, and the pause and stop
  // made there left it running.
  a_.user = userId_;  // back to the owner: the timer is there again
  EXPECT_TRUE(a_.timer().state().isRunning);
  EXPECT_EQ(a_.timer().state().localJobId, "J1");
}

}  // namespace
}  // namespace app
