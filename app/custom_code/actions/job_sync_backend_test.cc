// Job push and pull between simulated devices and the local backend: edits made offline on
// several devices all arrive, nothing typed on a device is lost, and organizations stay apart.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "app/custom_code/actions/job_sync_actions.h"
#include "app/custom_code/actions/testing/device_backend_test.h"
#include "app/services/foundation/testing/notice_counter.h"
#include "app/custom_code/actions/testing/fault_proxy.h"
#include "app/custom_code/actions/testing/sync_devices.h"
#include "app/services/foundation/app_logger.h"
#include "app/services/sync/job_cloud_sync.h"
#include "platform/http/testing/rounds_counter.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;
using testing::Device;

class JobSyncTest : public testing::DeviceBackendTest {
 protected:
  JobSyncTest() : DeviceBackendTest({.tag = "jobsync", .organization = "Sync Co"}) {}

  void SetUp() override {
    DeviceBackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    a_ = ownerDevice();
    b_ = ownerDevice();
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
  // Another local job holding `id` (a sample job of the bundled database may already): that job.
  sqlite::Row holdId(Device& d, std::int64_t id) {
    typeJob(d, "J-HOLDS");
    d.db()
        .rawUpdate(
            "UPDATE local_jobs SET id = ? WHERE job_Id = 'J-HOLDS' AND "
            "NOT EXISTS (SELECT 1 FROM local_jobs WHERE id = ?)",
            {id, id})
        .get();
    return d.db().rawQuery("SELECT * FROM local_jobs WHERE id = ?", {id}).get().front();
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
  std::optional<std::int64_t> rowsNamed(const std::string& jobId) {
    return usableId(
        sql("select count(*) as n from public.jobs where organization_id = $1 "
            "and job_id = $2",
            {org_, jobId})[0]["n"]);
  }
  Json backendJob(const std::string& jobId) {
    auto rows =
        sql("select * from public.jobs where organization_id = $1 and job_id = $2", {org_, jobId});
    return rows.empty() ? Json() : rows[0];
  }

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

// The open screens hear of a pull once for all it brought, on the main loop, and not at all when
// it only read rows again as they already lie here.
TEST_F(JobSyncTest, APullThatChangedRowsRaisesTheJobsNoticeOnce) {
  typeJob(*a_, "J-1");
  typeJob(*a_, "J-2");
  push(*a_);
  testing::NoticeCounter jobs("jobs");
  pull(*b_);
  EXPECT_EQ(jobs.count, 1) << "two jobs arrived";
  pull(*b_);
  EXPECT_EQ(jobs.count, 1) << "the overlap read them again unchanged";
  edit(*a_, "J-1", "title", "Boiler swap");
  push(*a_);
  pull(*b_);
  EXPECT_EQ(jobs.count, 2);
  EXPECT_FALSE(jobs.offThread);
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
    sql("update public.jobs set dispatcher_notes = $3, title = 'Renamed' "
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
  sql("insert into public.jobs (organization_id, job_id, title, notes) values "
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
  auto theirs =
      sql("select title, notes from public.jobs where organization_id = $1 and "
          "job_id = 'J-4'",
          {other});
  EXPECT_EQ(theirs[0]["notes"], "their note");
  EXPECT_TRUE(sql("select id from public.jobs where job_id = 'J-foreign'").empty());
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
  auto rows =
      sql("select id, notes from public.jobs where organization_id = $1 and "
          "job_id = 'J-5'",
          {org_});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["notes"], "typed on B");
  for (Device* d : {a_.get(), b_.get()})
    EXPECT_EQ(local(*d, "J-5")["id"].asInteger(), usableId(rows[0]["id"]));
}

// A push of a client's job asks the backend once: the client's id, the job's, the write and the
// notes kept, for a new job and for an edit of one, and what lands is what the push sent.
TEST_F(JobSyncTest, APushIsOneRequest) {
  typeJob(*a_, "J-FIRST");  // its push makes the client on the backend
  wait(JobCloudSync::pushLocalJobByBusinessId(a_->ctx(), "J-FIRST"));
  typeJob(*a_, "J-ONE");
  http::testing::ClientRounds rounds;
  wait(JobCloudSync::pushLocalJobByBusinessId(a_->ctx(), "J-ONE"));
  EXPECT_EQ(rounds.requests(), 1u);
  EXPECT_EQ(backendJob("J-ONE")["title"], "Boiler");
  edit(*a_, "J-ONE", "access_notes", "gate 7");
  edit(*a_, "J-ONE", "title", "Boiler service");
  rounds.restart();
  wait(JobCloudSync::pushLocalJobByBusinessId(a_->ctx(), "J-ONE"));
  EXPECT_EQ(rounds.requests(), 1u);
  const Json j = backendJob("J-ONE");
  EXPECT_EQ(j["access_notes"], "gate 7");
  EXPECT_EQ(j["title"], "Boiler service");
  EXPECT_EQ(j["status"], "open");
  const auto row = local(*a_, "J-ONE");
  EXPECT_EQ(row["synced"], sqlite::Value(1));
  EXPECT_EQ(row["id"].asInteger(), usableId(j["id"]));
  EXPECT_EQ(usableId(j["client_id"]),
            usableId(sql("select id from public.clients where organization_id = $1 and "
                         "client_id = 'C-1'",
                         {org_})[0]["id"]));
}

// Local ids count from 1 as the backend's do: a job made offline may hold the number the backend
// gives another job. The pushed job still takes its backend id, and the other keeps its data.
TEST_F(JobSyncTest, APushedJobTakesItsBackendIdEvenWhereAnotherLocalJobHeldIt) {
  typeJob(*a_, "J-6");
  push(*a_);
  const std::int64_t backendId = local(*a_, "J-6")["id"].asInteger();
  typeJob(*b_, "J-6");
  const sqlite::Row holder = holdId(*b_, backendId);
  const std::string holderId = textOf(holder["job_Id"]);
  ASSERT_NE(holderId, "J-6");
  push(*b_);
  EXPECT_EQ(local(*b_, "J-6")["id"].asInteger(), backendId);
  EXPECT_EQ(local(*b_, "J-6")["synced"], sqlite::Value(1));
  const sqlite::Row moved = local(*b_, holderId);
  EXPECT_NE(moved["id"].asInteger(), backendId);
  EXPECT_EQ(moved["title"], holder["title"]) << "the job that moved keeps its data";
}

// The pushed job's client takes its backend number; rows that named the client by its old local
// number follow it rather than lose their client.
TEST_F(JobSyncTest, RowsNamingAClientByItsLocalNumberFollowItToItsBackendNumber) {
  const std::int64_t localId = 900'000'000 + ::getpid() % 1'000'000;
  const std::string old = std::to_string(localId);
  // The backend already holds that number, so the client gets another one.
  sql("insert into public.clients (id, organization_id, client_id, first_name) "
      "values ($1::bigint, $2, $3, 'Holder')",
      {old, org_, "HOLDER-" + old});
  a_->db()
      .rawInsert("INSERT INTO local_clients (id, client_id, first_name, synced) "
                 "VALUES (?, 'C-7', 'Ann', 0)",
                 {localId})
      .get();
  a_->db()
      .insert("local_jobs", {{"job_Id", "J-7"}, {"client_id", "C-7"}, {"title", "Boiler"},
                             {"status", "open"}, {"synced", 0}})
      .get();
  a_->db()
      .insert("local_jobs", {{"job_Id", "J-OLD"}, {"client_id", old}, {"title", "Old"},
                             {"status", "open"}, {"synced", 1}})
      .get();
  push(*a_);
  const auto client = a_->db().rawQuery("SELECT id FROM local_clients WHERE client_id = 'C-7'").get();
  ASSERT_EQ(client.size(), 1u);
  const std::int64_t now = client.front()["id"].asInteger();
  EXPECT_NE(now, localId);
  EXPECT_EQ(textOf(local(*a_, "J-OLD")["client_id"]), std::to_string(now));
  EXPECT_EQ(textOf(local(*a_, "J-7")["client_id"]), "C-7");
}

TEST_F(JobSyncTest, APulledJobTakesItsBackendIdEvenWhereAnotherLocalJobHeldIt) {
  typeJob(*a_, "J-9");
  push(*a_);
  const std::int64_t backendId = local(*a_, "J-9")["id"].asInteger();
  const sqlite::Row holder = holdId(*b_, backendId);
  const std::string holderId = textOf(holder["job_Id"]);
  pull(*b_);
  EXPECT_EQ(local(*b_, "J-9")["id"].asInteger(), backendId);
  const sqlite::Row moved = local(*b_, holderId);
  EXPECT_NE(moved["id"].asInteger(), backendId);
  EXPECT_EQ(moved["title"], holder["title"]) << "the job that moved keeps its data";
  EXPECT_EQ(moved["synced"], holder["synced"]);
}

TEST_F(JobSyncTest, APullReadsPastTheRowCapAndChangesCommittedLate) {
  sql("insert into public.jobs (organization_id, job_id, title) "
      "select $1, 'BULK-' || g, 'Bulk' from generate_series(1, 1100) g",
      {org_});
  pull(*a_);
  EXPECT_EQ(a_->db()
                .rawQuery("SELECT COUNT(*) AS c FROM local_jobs WHERE job_Id LIKE 'BULK-%'")
                .get()[0]["c"],
            sqlite::Value(1100));
  // The bookmark is the newest server time received, not this device's clock.
  auto newest =
      sql("select max(updated_at) as t from public.jobs where organization_id = $1", {org_});
  auto bookmark = a_->prefs().getString(kJobsPullBookmarkKey);
  ASSERT_TRUE(bookmark);
  EXPECT_EQ(base::DateTime::parse(*bookmark).microsecondsSinceEpoch(),
            base::DateTime::parse(newest[0]["t"].get<std::string>()).microsecondsSinceEpoch());

  // A change whose transaction began before the newest one read commits with an older time.
  // (Written as the owner with triggers off, to place that time exactly.)
  sql("do $$ begin set local session_replication_role = replica; "
      "update public.jobs set title = 'Late', updated_at = '" +
      newest[0]["t"].get<std::string>() +
      "'::timestamptz - interval '30 s' where organization_id = '" + org_ +
      "' and job_id = 'BULK-7'; end $$");
  pull(*a_);
  EXPECT_EQ(local(*a_, "BULK-7")["title"], sqlite::Value("Late"));
}

TEST_F(JobSyncTest, NotesHydrateFromTheOrganizationsJobFoundByEveryIdItsIdGives) {
  const std::string other = supabase::testing::organizationOwnedBy(env_, email_, "Other Co");
  auto jobAt = [&](const std::string& org, const std::string& jobId, const char* access,
                   const char* dispatcher, const char* notes) {
    return usableId(sql("insert into public.jobs (organization_id, job_id, title, "
                        "access_notes, dispatcher_notes, notes) values ($1, $2, 't', "
                        "nullif($3, '~'), nullif($4, '~'), nullif($5, '~')) returning id",
                        {org, jobId, access, dispatcher, notes})[0]["id"])
        .value();
  };
  jobAt(org_, "EXACT-1", "gate", "~", "from notes");
  const std::int64_t bare = jobAt(org_, "", "bare access", "~", "~");
  jobAt(org_, "PREX1234-9", "wildcard _", "~", "~");
  jobAt(org_, "PRE_1234-1", "literal _", "~", "~");
  jobAt(org_, "PREzz5678-1", "wildcard %", "~", "~");
  jobAt(org_, "PRE%5678-2", "literal %", "~", "~");
  jobAt(other, "THEIRS-123", "their gate", "~", "~");
  jobAt(org_, "MANY-0001-a", "~", "~", "~");
  jobAt(org_, "MANY-0001-b", "~", "second", "~");
  jobAt(org_, "MANY-0001-c", "third", "~", "~");
  const std::int64_t lure = jobAt(org_, "LURE-1", "not yours", "~", "~");

  // Local rows the hydration may write into; one never reached the backend and holds an id that
  // happens to be a backend id of another job.
  for (const char* id : {"EXACT-1", "PRE_1234", "PRE%5678", "THEIRS-12", "MANY-0001"})
    typeJob(*a_, id);
  typeJob(*a_, "LOCAL-ONLY");
  a_->db().rawUpdate("UPDATE local_jobs SET id = ? WHERE job_Id = 'LOCAL-ONLY'", {lure}).get();

  struct Case {
    std::string id;
    HydratedNotes notes;
  } cases[] = {
      {"EXACT-1", {"gate", "from notes"}},
      {"SB-" + std::to_string(bare), {"bare access", std::nullopt}},
      {"PRE_1234", {"literal _", std::nullopt}},
      {"PRE%5678", {"literal %", std::nullopt}},
      {"THEIRS-12", {}},
      {"MANY-0001", {std::nullopt, "second"}},
      {"LOCAL-ONLY", {}},
      {"  ", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(wait(JobCloudSync::hydrateJobNotesFromCloud(a_->ctx(), c.id)), c.notes);
  }
  auto exact = local(*a_, "EXACT-1");
  EXPECT_EQ(exact["dispatcher_notes"], sqlite::Value("from notes"));
  EXPECT_EQ(exact["notes"], sqlite::Value("from notes"));
  EXPECT_EQ(exact["synced"], sqlite::Value(0));
  EXPECT_EQ(local(*a_, "LOCAL-ONLY")["access_notes"], sqlite::Value());
}

TEST_F(JobSyncTest, APushedJobGetsOneAppointmentReminder) {
  const std::int64_t nowUs = base::DateTime::now().microsecondsSinceEpoch();
  const std::int64_t hour = 3'600'000'000LL;
  struct Case {
    const char* jobId;
    std::int64_t scheduledUs;
    const char* settings;  // organizations columns set first
    bool reminded;
  } cases[] = {
      {"J-R1", nowUs + 48 * hour,
       "auto_send_job_reminders = null, job_reminder_hours_before = null", true},
      {"J-R2", nowUs + 10 * hour,
       "auto_send_job_reminders = true, job_reminder_hours_before = null",
       false},  // 24 hours before is already past
      {"J-R3", nowUs + 10 * hour, "auto_send_job_reminders = true, job_reminder_hours_before = 2",
       true},
      {"J-R4", nowUs + 48 * hour, "auto_send_job_reminders = false", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.jobId);
    sql(std::string("update public.organizations set ") + c.settings + " where id = $1", {org_});
    typeJob(*a_, c.jobId);
    a_->db()
        .rawUpdate("UPDATE local_jobs SET scheduled_date = ?, title = 'Tune-up' WHERE job_Id = ?",
                   {c.scheduledUs, c.jobId})
        .get();
    push(*a_);
    // Pushed again from another device: still one reminder.
    sync(*b_);
    edit(*b_, c.jobId, "notes", "again");
    push(*b_);
    auto rows =
        sql("select r.reminder_date, r.message_text, r.status from public.job_reminders r "
            "join public.jobs j on j.id = r.job_id where j.organization_id = $1 and j.job_id = $2",
            {org_, c.jobId});
    ASSERT_EQ(rows.size(), c.reminded ? 1u : 0u);
    if (!c.reminded) continue;
    EXPECT_EQ(rows[0]["status"], "scheduled");
    const int lead = std::string(c.settings).find("= 2") != std::string::npos ? 2 : 24;
    EXPECT_EQ(
        base::DateTime::parse(rows[0]["reminder_date"].get<std::string>()).microsecondsSinceEpoch(),
        c.scheduledUs - lead * hour);
    auto local = base::DateTime::fromMicrosecondsSinceEpoch(c.scheduledUs).toLocal();
    EXPECT_EQ(rows[0]["message_text"],
              "Reminder: Tune-up is scheduled for " + std::to_string(local.month()) + "/" +
                  std::to_string(local.day()) + "/" + std::to_string(local.year()) +
                  ". Reply if you need to reschedule.");
  }
}

// A device that reaches the backend through the fault proxy.
class JobSyncThroughProxyTest : public JobSyncTest {
 protected:
  void SetUp() override {
    JobSyncTest::SetUp();
    if (IsSkipped()) return;
    proxy_ = std::make_unique<testing::FaultProxy>(env_.url);
    c_ = ownerDevice({}, proxy_->url());
  }
  void TearDown() override {
    c_.reset();
    proxy_.reset();
  }
  // Whether the log holds a line of this level whose message contains the text.
  bool logged(LogLevel level, const std::string& text) {
    for (const auto& e : AppLogger::instance().entries())
      if (e->level == level && e->message.find(text) != std::string::npos) return true;
    return false;
  }
  // The push's one call writes the job too.
  static bool isOneCallPush(const testing::ProxyRequest& r) {
    return r.target.rfind("/rest/v1/rpc/push_job_edit", 0) == 0;
  }
  static bool isJobsWrite(const testing::ProxyRequest& r) {
    return isOneCallPush(r) ||
           (r.target.rfind("/rest/v1/jobs", 0) == 0 && (r.method == "POST" || r.method == "PATCH"));
  }
  std::unique_ptr<testing::FaultProxy> proxy_;
  std::unique_ptr<Device> c_;
};

TEST_F(JobSyncThroughProxyTest, EachRungOfTheLadderOnAnOlderBackend) {
  struct Case {
    const char* jobId;
    std::vector<std::string> missing;  // columns the older backend lacks
    int synced;
    std::vector<std::pair<LogLevel, std::string>> lines;
    bool keepsNotes;  // the backend row holds the note
  } cases[] = {
      // The minimal retry left the note out, so the check finds it missing.
      {"J-L1",
       {"job_type"},
       0,
       {{LogLevel::warn, "Retrying job J-L1 with minimal columns"},
        {LogLevel::warn, "Job J-L1 note verify mismatch — leaving synced=0 for retry"}},
       false},
      {"J-L2",
       {"access_notes", "dispatcher_notes", "notes"},
       1,
       {{LogLevel::warn, "Retrying job J-L2 with minimal columns"},
        {LogLevel::warn, "Job J-L2 note verify skipped"}},
       false},
      {"J-L3",
       {"is_invoiced"},
       0,
       {{LogLevel::warn,
         "Job J-L3 upsert retry without note columns — run "
         "033_repair_job_cloud_sync.sql"},
        {LogLevel::info, "Job J-L3 synced to Supabase jobs.id="},
        {LogLevel::info, " (notes pending retry)"}},
       false},
      {"J-L4",
       {"is_invoiced", "job_type"},
       0,
       {{LogLevel::warn, "Job J-L4 upsert retry without note columns"},
        {LogLevel::warn, "Retrying job J-L4 with minimal columns"}},
       false},
      {"J-L5", {}, 1, {{LogLevel::info, "Job J-L5 synced to Supabase jobs.id="}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.jobId);
    AppLogger::resetInstanceForTesting();
    proxy_->intercept = [&](const testing::ProxyRequest& r) -> std::optional<testing::ProxyAnswer> {
      if (isOneCallPush(r))  // an older backend has no such call
        return testing::ProxyAnswer{
            404, R"({"code":"PGRST202","message":"Could not find the function )"
                 R"(public.push_job_edit in the schema cache"})"};
      if (r.target.rfind("/rest/v1/jobs", 0) != 0) return std::nullopt;
      for (const auto& col : c.missing) {
        if (isJobsWrite(r) && r.body.find("\"" + col + "\":") != std::string::npos)
          return testing::ProxyAnswer{400, R"({"code":"PGRST204","message":"Could not find the ')" +
                                               col + R"(' column of 'jobs' in the schema cache"})"};
        if (r.method == "GET" && r.target.find(col) != std::string::npos)
          return testing::ProxyAnswer{
              400, R"({"code":"42703","message":"column jobs.)" + col + R"( does not exist"})"};
      }
      return std::nullopt;
    };
    typeJob(*c_, c.jobId);
    edit(*c_, c.jobId, "access_notes", "gate 1");
    edit(*c_, c.jobId, "job_type", "install");
    wait(JobCloudSync::pushLocalJobByBusinessId(c_->ctx(), c.jobId));
    auto row = local(*c_, c.jobId);
    EXPECT_EQ(row["synced"], sqlite::Value(c.synced));
    Json j = backendJob(c.jobId);
    ASSERT_FALSE(j.is_null());
    EXPECT_EQ(row["id"].asInteger(), usableId(j["id"]));
    EXPECT_EQ(j["access_notes"] == "gate 1", c.keepsNotes);
    for (const auto& [level, text] : c.lines) EXPECT_TRUE(logged(level, text)) << text;
  }
  proxy_->intercept = nullptr;
  // Once the backend has the columns, the next batch settles the rows left pending.
  push(*c_);
  for (const char* id : {"J-L1", "J-L3", "J-L4"}) {
    EXPECT_EQ(local(*c_, id)["synced"], sqlite::Value(1)) << id;
    EXPECT_EQ(backendJob(id)["access_notes"], "gate 1") << id;
  }
}

TEST_F(JobSyncThroughProxyTest, ABadAnswerToAPullWritesNothingAndKeepsTheBookmark) {
  typeJob(*a_, "J-BAD");
  push(*a_);
  struct Case {
    const char* name;
    std::string body;
  };
  const Case cases[] = {
      {"truncated", R"([{"id": 1, "job_id": "J-BAD", "title": "Boil)"},
      {"invalid UTF-8", "[{\"id\": 1, \"job_id\": \"J-BAD\", \"title\": \"Bo\xff\"}]"},
      {"not an array", R"({"id": 1, "job_id": "J-BAD"})"},
      {"50 MB", "[" + std::string(50u << 20, ' ') + "]"},
  };
  for (bool empty : {true, false}) {
    // An empty local table takes the full pull, a table with rows the incremental one.
    c_->db().rawDelete("DELETE FROM local_jobs").get();
    if (!empty) typeJob(*c_, "J-HERE");
    const auto before = c_->db().rawQuery("SELECT job_Id, title FROM local_jobs").get();
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (empty ? ", full pull" : ", incremental pull"));
      proxy_->rewrite = [&](const testing::ProxyRequest& r, testing::ProxyAnswer& a) {
        if (r.method == "GET" && r.target.rfind("/rest/v1/jobs", 0) == 0) a.body = c.body;
      };
      pull(*c_);
      EXPECT_EQ(c_->db().rawQuery("SELECT job_Id, title FROM local_jobs").get(), before);
      EXPECT_EQ(c_->prefs().getString(kJobsPullBookmarkKey), std::nullopt);
    }
  }
  // The same pull with the backend's own answers does arrive.
  proxy_->rewrite = nullptr;
  pull(*c_);
  EXPECT_EQ(local(*c_, "J-BAD")["title"], sqlite::Value("Boiler"));
  EXPECT_NE(c_->prefs().getString(kJobsPullBookmarkKey), std::nullopt);
}

TEST_F(JobSyncThroughProxyTest, ARowThatEndsThePagesTransactionLeavesNothingOfThePage) {
  for (const char* id : {"J-ONE", "J-TWO"}) {
    typeJob(*a_, id);
    push(*a_);
  }
  const std::string first = sql(
      "select job_id from public.jobs where organization_id = $1 order by updated_at, id limit 1",
      {org_})[0]["job_id"];
  // SQLite rolls the whole transaction back on this failure, not just the statement.
  c_->db()
      .execute("CREATE TEMP TRIGGER poison BEFORE INSERT ON local_jobs WHEN NEW.job_Id = '" +
               first + "' BEGIN SELECT RAISE(ROLLBACK, 'poisoned row'); END")
      .get();
  auto pulled = [&] {
    return c_->db()
        .rawQuery("SELECT job_Id FROM local_jobs WHERE job_Id IN ('J-ONE', 'J-TWO')")
        .get()
        .size();
  };
  for (bool empty : {true, false}) {
    SCOPED_TRACE(empty ? "full pull" : "incremental pull");
    c_->db().rawDelete("DELETE FROM local_jobs").get();
    if (!empty) typeJob(*c_, "J-HERE");
    pull(*c_);
    EXPECT_EQ(pulled(), 0u);
    EXPECT_EQ(c_->prefs().getString(kJobsPullBookmarkKey), std::nullopt);
  }
  c_->db().execute("DROP TRIGGER poison").get();
  pull(*c_);
  EXPECT_EQ(pulled(), 2u);
  EXPECT_NE(c_->prefs().getString(kJobsPullBookmarkKey), std::nullopt);
}

TEST_F(JobSyncThroughProxyTest, ABadPageAfterAGoodOneKeepsTheBookmark) {
  typeJob(*a_, "J-PAGE");
  push(*a_);
  c_->db().rawDelete("DELETE FROM local_jobs").get();
  // The page after the first names the first one's last row.
  proxy_->rewrite = [](const testing::ProxyRequest& r, testing::ProxyAnswer& a) {
    if (r.method == "GET" && r.target.rfind("/rest/v1/jobs", 0) == 0 &&
        r.target.find("or=") != std::string::npos)
      a.body = R"([{"id": 1, "job_id": "J-CUT", "title": "Boil)";
  };
  pull(*c_);
  // The whole first page landed in its own transaction; what comes after it is read again.
  EXPECT_EQ(local(*c_, "J-PAGE")["title"], sqlite::Value("Boiler"));
  EXPECT_TRUE(c_->db().rawQuery("SELECT 1 FROM local_jobs WHERE job_Id = 'J-CUT'").get().empty());
  EXPECT_EQ(c_->prefs().getString(kJobsPullBookmarkKey), std::nullopt);
  proxy_->rewrite = nullptr;
  pull(*c_);
  EXPECT_NE(c_->prefs().getString(kJobsPullBookmarkKey), std::nullopt);
}

TEST_F(JobSyncThroughProxyTest, ABackendThatKeepsAnotherNoteLeavesTheJobUnsynced) {
  proxy_->rewrite = [](const testing::ProxyRequest& r, testing::ProxyAnswer& a) {
    const Json other = {{"access_notes", "something else"}, {"dispatcher_notes", nullptr},
                        {"notes", nullptr}};
    if (r.method == "GET" && r.target.find("select=access_notes") != std::string::npos)
      a.body = Json::array({other}).dump();
    Json answer = isOneCallPush(r) ? Json::parse(a.body) : Json();
    if (answer.is_object() && answer.value("written", false)) {
      answer["notes"] = other;
      a.body = answer.dump();
    }
  };
  typeJob(*c_, "J-V0");  // the client on the backend: the next push is one call
  wait(JobCloudSync::pushLocalJobByBusinessId(c_->ctx(), "J-V0"));
  typeJob(*c_, "J-V");
  edit(*c_, "J-V", "access_notes", "gate 2");
  wait(JobCloudSync::pushLocalJobByBusinessId(c_->ctx(), "J-V"));
  EXPECT_EQ(local(*c_, "J-V")["synced"], sqlite::Value(0));
  EXPECT_TRUE(logged(LogLevel::warn, "Job J-V note verify mismatch — leaving synced=0 for retry"));
}

TEST_F(JobSyncThroughProxyTest, AnAnswerWithoutAUsableIdLeavesTheJobUnsynced) {
  int n = 0;
  for (const char* id : {R"("abc")", "null", R"("")", "{}"}) {
    SCOPED_TRACE(id);
    const std::string jobId = "J-ID-" + std::to_string(++n);
    proxy_->rewrite = [&](const testing::ProxyRequest& r, testing::ProxyAnswer& a) {
      if (r.method == "POST" && r.target.rfind("/rest/v1/jobs", 0) == 0)
        a.body = std::string(R"({"id":)") + id + "}";
      Json answer = isOneCallPush(r) ? Json::parse(a.body) : Json();
      if (answer.is_object() && answer.value("written", false)) {
        answer["id"] = Json::parse(id);
        a.body = answer.dump();
      }
    };
    typeJob(*c_, jobId);
    std::string error;
    try {
      wait(JobCloudSync::pushLocalJobByBusinessId(c_->ctx(), jobId));
    } catch (const std::exception& e) {
      error = e.what();
    }
    EXPECT_NE(error.find("no usable id"), std::string::npos) << error;
    EXPECT_EQ(local(*c_, jobId)["synced"], sqlite::Value(0));
    // The write did land: a clean push finds it and settles, without a second row.
    proxy_->rewrite = nullptr;
    push(*c_);
    EXPECT_EQ(local(*c_, jobId)["synced"], sqlite::Value(1));
    EXPECT_EQ(rowsNamed(jobId), 1);
  }
}

TEST_F(JobSyncThroughProxyTest, AWriteThatLandedUnheardIsNeitherLostNorDoubled) {
  typeJob(*c_, "J-D");
  edit(*c_, "J-D", "notes", "first");
  sync(*c_);
  edit(*c_, "J-D", "notes", "second");
  proxy_->policy = [](const testing::ProxyRequest& r) {
    return isJobsWrite(r) ? testing::FaultProxy::Step::kDropAnswer
                          : testing::FaultProxy::Step::kForward;
  };
  push(*c_);
  EXPECT_EQ(local(*c_, "J-D")["synced"], sqlite::Value(0));
  EXPECT_EQ(backendJob("J-D")["notes"], "second");
  // Another device changes the title meanwhile; this one pulls before it hears back.
  sync(*a_);
  edit(*a_, "J-D", "title", "Retitled");
  push(*a_);
  proxy_->policy = [](const testing::ProxyRequest&) { return testing::FaultProxy::Step::kRefuse; };
  sync(*c_);  // offline: nothing changes
  EXPECT_EQ(local(*c_, "J-D")["notes"], sqlite::Value("second"));
  proxy_->policy = nullptr;
  sync(*c_);
  auto row = local(*c_, "J-D");
  EXPECT_EQ(row["notes"], sqlite::Value("second"));
  EXPECT_EQ(row["title"], sqlite::Value("Retitled"));
  EXPECT_EQ(row["synced"], sqlite::Value(1));
  EXPECT_EQ(rowsNamed("J-D"), 1);
  EXPECT_EQ(backendJob("J-D")["title"], "Retitled");
}

}  // namespace
}  // namespace app
