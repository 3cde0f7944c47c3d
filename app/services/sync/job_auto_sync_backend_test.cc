// The app's own automatic pass against the local backend: signed in through the app's services,
// one forced pass carries jobs, sessions and checklist steps both ways.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/auth/multi_session_manager.h"
#include "app/backend/sqlite/local_workspace_service.h"
#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/backend/supabase/secure_storage.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/backend/supabase/supabase_config_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/sync/job_auto_sync_service.h"
#include "app/services/testing/app_backend_test.h"
#include "platform/prefs/preferences.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using supabase::testing::wait;

// Starts signed out because the tests create their own owners and choose when each signs in. Both
// look at the two ends directly: db_ for the local tables and sql() for the backend.
class AppAutoSyncTest : public testing::AppBackendTest {
 protected:
  AppAutoSyncTest() : AppBackendTest({.signedIn = false}) {}

  // A new user owning an organization of their own; returns the email.
  std::string ownerOf(const std::string& orgName) { return newOwner("autosync", orgName); }

  testing::ManagedDatabase db_;
};

TEST_F(AppAutoSyncTest, OneForcedPassCarriesJobsSessionsAndStepsBothWays) {
  const std::string email = ownerOf("Pass Co");
  const std::string org = orgs_[email];
  wait(AuthService::instance().signInWithEmail(email, kPassword));
  // Signing in sets off work of its own. Waiting for its events and then its background work keeps
  // that from running beside the rows typed below or the forced pass.
  wait(AuthService::instance().eventsHandled());
  wait(AuthService::instance().backgroundWork());
  ASSERT_TRUE(AuthService::instance().organizationContext());

  // Typed here while offline: a job with a timer session and a checklist step.
  sqlite::Database& db = db_.db();
  // The checks at the end read these tables without a filter, so rows left from sign-in would
  // upset their counts and the use of the first row.
  for (const char* table : {"local_jobs", "local_job_sessions", "local_job_tasks"})
    db.rawDelete(std::string("DELETE FROM ") + table).get();
  // Gives the job's client_id a row to refer to; OR IGNORE accepts a client C-1 that is already
  // there.
  db.rawInsert(
        "INSERT OR IGNORE INTO local_clients (client_id, first_name, synced) "
        "VALUES ('C-1', 'Ann', 0)")
      .get();
  db.insert("local_jobs", {{"job_Id", "J-P"},
                           {"client_id", "C-1"},
                           {"title", "Boiler"},
                           {"status", "open"},
                           {"scheduled_date", 1'767'225'600'000'000LL},
                           {"synced", 0}})
      .get();
  // The duration is in milliseconds and matches the times, 08:00 to 09:00. The backend column is
  // in minutes, so 3,600,000 / 60,000 must arrive as 60.
  db.insert("local_job_sessions", {{"session_id", "S-P"},
                                   {"job_id", "J-P"},
                                   {"start_time", "2026-01-05T08:00:00.000Z"},
                                   {"end_time", "2026-01-05T09:00:00.000Z"},
                                   {"duration", 3'600'000},
                                   {"synced", 0}})
      .get();
  // Linked to the job by local_job_id and marked with the organization, like the step inserted on
  // the backend below, so that the two differ in where they were made.
  db.insert("local_job_tasks", {{"task_id", "T-here"},
                                {"local_job_id", "J-P"},
                                {"title", "Inspect"},
                                {"organization_id", org},
                                {"synced", 0}})
      .get();
  // Made on another device: a step of the same job.
  sql("insert into public.job_tasks (organization_id, task_id, local_job_id, title) values "
      "($1, 'T-there', 'J-P', 'Repair')",
      {org});

  // One pass has to do both directions: push the three local rows and pull the step that exists
  // only on the backend.
  wait(JobAutoSyncService::instance().run(true));

  EXPECT_EQ(
      sql("select id from public.jobs where organization_id = $1 and job_id = 'J-P'", {org}).size(),
      1u);
  // The helper returns the number as text, hence "60" in quotes.
  EXPECT_EQ(sql("select duration_minutes from public.job_sessions where session_id = 'S-P' "
                "and organization_id = $1",
                {org}),
            base::Json::parse(R"([{"duration_minutes":"60"}])"));
  EXPECT_EQ(sql("select title from public.job_tasks where task_id = 'T-here' and "
                "organization_id = $1",
                {org}),
            base::Json::parse(R"([{"title":"Inspect"}])"));
  // Sorting by task_id puts T-here before T-there, which the checks by index rely on.
  auto steps = db.rawQuery("SELECT task_id, synced FROM local_job_tasks ORDER BY task_id").get();
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0]["task_id"], sqlite::Value("T-here"));
  EXPECT_EQ(steps[1]["task_id"], sqlite::Value("T-there"));
  // The pushed step must now be marked as synced, and the pulled one must arrive marked, or a
  // later pass would see it as a local change.
  for (const auto& s : steps) EXPECT_EQ(s["synced"], sqlite::Value(1));
  for (const char* table : {"local_jobs", "local_job_sessions"})
    EXPECT_EQ(db.rawQuery(std::string("SELECT synced FROM ") + table).get().at(0)["synced"],
              sqlite::Value(1))
        << table;
}

// The first account leaves an unsynced job behind and the second signs in on the same device.
// While that job is kept, a forced pass must neither push nor pull; after it is dropped, the pass
// must bring in the second account's own job.
TEST_F(AppAutoSyncTest, APassWaitsWhileAnotherAccountsUnsyncedRowsAreKept) {
  const std::string first = ownerOf("Kept Co"), second = ownerOf("Next Co");
  // With no push set, the first account's job cannot be sent off during the switch and is still
  // unsynced when the second account arrives.
  LocalWorkspaceService::instance().setUnsyncedPush(nullptr);
  signIn(first);
  sqlite::Database& db = db_.db();
  // Typed before rows carried their organization: a pass of the next account would take it.
  db.insert("local_jobs",
            {{"job_Id", "J-first"}, {"title", "Boiler"}, {"status", "open"}, {"synced", 0}})
      .get();
  // A job waiting on the backend for the second account, so that a pull would show up as a second
  // local row.
  sql("insert into public.jobs (organization_id, job_id, title) values ($1, 'J-second', 'Roof')",
      {orgs_[second]});
  signIn(second);
  // The precondition for the rest: without a kept row the pass would have no reason to wait, and
  // the checks below would prove nothing.
  ASSERT_EQ(LocalWorkspaceService::instance().keptForPreviousOwner(), 1);

  wait(JobAutoSyncService::instance().run(true));
  // Looks in all organizations, so the job is found wherever it might have been pushed.
  EXPECT_TRUE(sql("select id from public.jobs where job_id = 'J-first'").empty())
      << "pushed into the next account's organization";
  auto jobs = db.rawQuery("SELECT job_Id, synced FROM local_jobs").get();
  ASSERT_EQ(jobs.size(), 1u) << "pulled beside the kept rows";
  EXPECT_EQ(jobs[0]["job_Id"], sqlite::Value("J-first"));
  // Still 0, so the kept job is not taken for one that has been sent.
  EXPECT_EQ(jobs[0]["synced"], sqlite::Value(0));

  // Once the user drops them the next pass is the new account's.
  LocalWorkspaceService::instance().allowDroppingUnsynced(true);
  // Dropping is allowed only around this call, which prepares the workspace again for the second
  // organization and user. The permission is withdrawn before the next pass.
  wait(LocalWorkspaceService::instance().ensureWorkspaceFor(
      orgs_[second], AuthService::instance().currentUser()->id));
  LocalWorkspaceService::instance().allowDroppingUnsynced(false);
  wait(JobAutoSyncService::instance().run(true));
  jobs = db.rawQuery("SELECT job_Id FROM local_jobs").get();
  // Exactly one row shows both halves: J-first is gone and J-second has been pulled.
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0]["job_Id"], sqlite::Value("J-second"));
}

}  // namespace
}  // namespace app
