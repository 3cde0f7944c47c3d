// Job push and pull between simulated devices and the local backend: edits made offline on
// several devices all arrive, nothing typed on a device is lost, and organizations stay apart.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "app/custom_code/actions/job_sync_actions.h"
#include "app/custom_code/actions/sync_test_devices.h"
#include "app/services/sync/job_cloud_sync.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;
using testing::Device;

class JobSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto env = supabase::testing::BackendEnv::fromEnvironment();
    if (!env) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
    env_ = *env;
    email_ = testing::signUpUser(env_, "jobsync");
    org_ = supabase::testing::organizationOwnedBy(env_, email_, "Sync Co");
    a_ = std::make_unique<Device>(env_, email_, org_);
    b_ = std::make_unique<Device>(env_, email_, org_);
  }

  // A job typed on a device, with its client, not yet pushed.
  void typeJob(Device& d, const std::string& jobId, const std::string& clientId = "C-1") {
    d.db()
        .rawInsert(
            "INSERT OR IGNORE INTO local_clients (client_id, first_name, synced) "
            "VALUES (?, 'Ann', 0)",
            {clientId})
        .get();
    d.db()
        .insert("local_jobs", {{"job_Id", jobId},
                               {"client_id", clientId},
                               {"title", "Boiler"},
                               {"status", "open"},
                               {"scheduled_date", 1'767'225'600'000'000LL},
                               {"synced", 0}})
        .get();
  }
  void edit(Device& d, const std::string& jobId, const std::string& column, sqlite::Value v) {
    d.db().update("local_jobs", {{column, v}, {"synced", 0}}, "job_Id = ?", {jobId}).get();
  }
  void push(Device& d) { wait(syncLocalJobsToSupabase(d.ctx())); }
  void pull(Device& d) { wait(pullJobsFromSupabase(d.ctx())); }
  void sync(Device& d) {
    push(d);
    pull(d);
  }
  sqlite::Row local(Device& d, const std::string& jobId) {
    auto rows = d.db().rawQuery("SELECT * FROM local_jobs WHERE job_Id = ?", {jobId}).get();
    EXPECT_EQ(rows.size(), 1u) << jobId;
    return rows.empty() ? sqlite::Row() : rows.front();
  }
  Json backend(const std::string& sql, const std::vector<std::string>& params = {}) {
    return supabase::testing::sql(env_, sql, params);
  }
  Json backendJob(const std::string& jobId) {
    auto rows = backend("select * from public.jobs where organization_id = $1 and job_id = $2",
                        {org_, jobId});
    return rows.empty() ? Json() : rows[0];
  }

  supabase::testing::BackendEnv env_;
  std::string email_, org_;
  std::unique_ptr<Device> a_, b_;
};

TEST_F(JobSyncTest, OfflineEditsOnTwoDevicesConverge) {
  typeJob(*a_, "J-1");
  sync(*a_);
  sync(*b_);
  ASSERT_EQ(local(*b_, "J-1")["title"], sqlite::Value("Boiler"));

  // Both offline: different fields on each, and one field on both.
  edit(*a_, "J-1", "title", "Boiler swap");
  edit(*a_, "J-1", "access_notes", "gate 4411");
  edit(*a_, "J-1", "notes", "from A");
  edit(*b_, "J-1", "status", "scheduled");
  edit(*b_, "J-1", "dispatcher_notes", "call first");
  edit(*b_, "J-1", "notes", "from B");
  sync(*a_);
  sync(*b_);  // B's push lands last, so B's note wins
  sync(*a_);

  const std::map<std::string, sqlite::Value> expected = {
      {"title", "Boiler swap"},           {"access_notes", "gate 4411"}, {"status", "scheduled"},
      {"dispatcher_notes", "call first"}, {"notes", "from B"},           {"synced", 1}};
  for (Device* d : {a_.get(), b_.get()}) {
    auto row = local(*d, "J-1");
    for (const auto& [column, value] : expected) EXPECT_EQ(row[column], value) << column;
  }
  Json j = backendJob("J-1");
  EXPECT_EQ(j["title"], "Boiler swap");
  EXPECT_EQ(j["status"], "scheduled");
  EXPECT_EQ(j["notes"], "from B");
  EXPECT_EQ(j["access_notes"], "gate 4411");
}

TEST_F(JobSyncTest, AnOfflineNoteEditSurvivesAPullAndArrivesLater) {
  typeJob(*a_, "J-2");
  sync(*a_);
  sync(*b_);
  edit(*b_, "J-2", "access_notes", "dog in yard");
  edit(*a_, "J-2", "title", "Boiler swap");
  edit(*a_, "J-2", "access_notes", "old gate code");
  push(*a_);

  pull(*b_);  // B has not pushed: its note stays, the rest arrives
  auto row = local(*b_, "J-2");
  EXPECT_EQ(row["access_notes"], sqlite::Value("dog in yard"));
  EXPECT_EQ(row["title"], sqlite::Value("Boiler swap"));
  EXPECT_EQ(row["synced"], sqlite::Value(0));

  sync(*b_);
  sync(*a_);
  EXPECT_EQ(backendJob("J-2")["access_notes"], "dog in yard");
  EXPECT_EQ(local(*a_, "J-2")["access_notes"], sqlite::Value("dog in yard"));
  EXPECT_EQ(local(*a_, "J-2")["title"], sqlite::Value("Boiler swap"));
}

TEST_F(JobSyncTest, ABlankRemoteNoteNeverErasesALocalOne) {
  typeJob(*a_, "J-3");
  edit(*a_, "J-3", "dispatcher_notes", "bring ladder");
  sync(*a_);
  ASSERT_EQ(local(*a_, "J-3")["synced"], sqlite::Value(1));
  for (const char* blank : {"", "   "}) {
    SCOPED_TRACE(std::string("blank '") + blank + "'");
    backend(
        "update public.jobs set dispatcher_notes = $3, title = 'Renamed' "
        "where organization_id = $1 and job_id = $2",
        {org_, "J-3", blank});
    pull(*a_);
    EXPECT_EQ(local(*a_, "J-3")["dispatcher_notes"], sqlite::Value("bring ladder"));
    EXPECT_EQ(local(*a_, "J-3")["title"], sqlite::Value("Renamed"));
  }
}

TEST_F(JobSyncTest, AnotherOrganizationsRowsAreNeitherPulledNorPushed) {
  // The same user belongs to a second company, which has a job under the same business id.
  const std::string other = supabase::testing::organizationOwnedBy(env_, email_, "Other Co");
  backend(
      "insert into public.jobs (organization_id, job_id, title, notes) values "
      "($1, 'J-4', 'Theirs', 'their note'), ($1, 'J-only-theirs', 'Theirs', null)",
      {other});
  typeJob(*a_, "J-4");
  typeJob(*a_, "J-foreign");
  a_->db()
      .rawUpdate("UPDATE local_jobs SET organization_id = ? WHERE job_Id = 'J-foreign'", {other})
      .get();
  edit(*a_, "J-4", "notes", "our note");
  sync(*a_);
  sync(*b_);

  for (Device* d : {a_.get(), b_.get()}) {
    auto rows =
        d->db().rawQuery("SELECT job_Id FROM local_jobs WHERE job_Id = 'J-only-theirs'").get();
    EXPECT_TRUE(rows.empty());
  }
  EXPECT_EQ(local(*b_, "J-4")["notes"], sqlite::Value("our note"));
  // Their job keeps its own values; the foreign row was not pushed and waits.
  auto theirs = backend(
      "select title, notes from public.jobs where organization_id = $1 and "
      "job_id = 'J-4'",
      {other});
  EXPECT_EQ(theirs[0]["notes"], "their note");
  EXPECT_TRUE(backend("select id from public.jobs where job_id = 'J-foreign'").empty());
  EXPECT_EQ(local(*a_, "J-foreign")["synced"], sqlite::Value(0));
}

TEST_F(JobSyncTest, PushesOfOneJobNeverInsertItTwice) {
  typeJob(*a_, "J-5");
  typeJob(*b_, "J-5");
  edit(*b_, "J-5", "notes", "typed on B");
  // A screen's push and the batch on A, and B's push, all at once.
  auto first = JobCloudSync::pushLocalJobByBusinessId(a_->ctx(), "J-5");
  auto batch = syncLocalJobsToSupabase(a_->ctx());
  auto other = JobCloudSync::pushLocalJobByBusinessId(b_->ctx(), "J-5");
  wait(first);
  wait(batch);
  wait(other);
  auto rows = backend(
      "select id, notes from public.jobs where organization_id = $1 and "
      "job_id = 'J-5'",
      {org_});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["notes"], "typed on B");
  for (Device* d : {a_.get(), b_.get()})
    EXPECT_EQ(local(*d, "J-5")["id"].asInteger(), usableId(rows[0]["id"]));
}

TEST_F(JobSyncTest, APullReadsPastTheRowCapAndChangesCommittedLate) {
  backend(
      "insert into public.jobs (organization_id, job_id, title) "
      "select $1, 'BULK-' || g, 'Bulk' from generate_series(1, 1100) g",
      {org_});
  pull(*a_);
  EXPECT_EQ(a_->db()
                .rawQuery("SELECT COUNT(*) AS c FROM local_jobs WHERE job_Id LIKE 'BULK-%'")
                .get()[0]["c"],
            sqlite::Value(1100));
  // The bookmark is the newest server time received, not this device's clock.
  auto newest =
      backend("select max(updated_at) as t from public.jobs where organization_id = $1", {org_});
  auto bookmark = a_->prefs().getString(kJobsPullBookmarkKey);
  ASSERT_TRUE(bookmark);
  EXPECT_EQ(base::DateTime::parse(*bookmark).microsecondsSinceEpoch(),
            base::DateTime::parse(newest[0]["t"].get<std::string>()).microsecondsSinceEpoch());

  // A change whose transaction began before the newest one read commits with an older time.
  // (Written as the owner with triggers off, to place that time exactly.)
  backend(
      "do $$ begin set local session_replication_role = replica; "
      "update public.jobs set title = 'Late', updated_at = '" +
      newest[0]["t"].get<std::string>() +
      "'::timestamptz - interval '30 s' where organization_id = '" + org_ +
      "' and job_id = 'BULK-7'; end $$");
  pull(*a_);
  EXPECT_EQ(local(*a_, "BULK-7")["title"], sqlite::Value("Late"));
}

}  // namespace
}  // namespace app
