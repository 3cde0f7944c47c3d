// Timer session push and pull between simulated devices and the local backend: offline edits
// survive pulls, durations stay exact, and another organization's sessions stay apart.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/custom_code/actions/job_sync_actions.h"
#include "app/custom_code/actions/session_sync_actions.h"
#include "app/custom_code/actions/testing/device_backend_test.h"
#include "app/custom_code/actions/testing/fault_proxy.h"
#include "app/custom_code/actions/testing/sync_devices.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;
using testing::Device;

class SessionSyncTest : public testing::DeviceBackendTest {
 protected:
  SessionSyncTest() : DeviceBackendTest({.tag = "sessionsync", .organization = "Timer Co"}) {}

  void SetUp() override {
    DeviceBackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    a_ = ownerDevice();
    b_ = ownerDevice();
    // The sessions' technician is on the organization's roster, as the backend requires.
    technicianId_ = supabase::testing::sql(
        env_,
        "insert into public.technicians (organization_id, full_name, is_active) "
        "values ($1::uuid, 'Tess', true) returning id::text as id",
        {org_})[0]["id"].get<std::string>();
  }

  void typeJob(Device& d, const std::string& jobId) {
    d.db()
        .rawInsert(
            "INSERT OR IGNORE INTO local_clients (client_id, first_name, synced) "
            "VALUES ('C-1', 'Ann', 0)")
        .get();
    d.db()
        .insert("local_jobs", {{"job_Id", jobId},
                               {"client_id", "C-1"},
                               {"title", "Boiler"},
                               {"status", "open"},
                               {"scheduled_date", 1'767'225'600'000'000LL},
                               {"synced", 0}})
        .get();
  }
  void typeSession(Device& d, const std::string& sessionId, const std::string& jobId,
                   sqlite::Value duration) {
    d.db()
        .insert("local_job_sessions", {{"session_id", sessionId},
                                       {"job_id", jobId},
                                       {"technician_id", technicianId_},
                                       {"start_time", "2026-01-05T08:00:00.000Z"},
                                       {"end_time", "2026-01-05T08:01:29.999Z"},
                                       {"duration", duration},
                                       {"notes", "first visit"},
                                       {"synced", 0}})
        .get();
  }
  void edit(Device& d, const std::string& sessionId, const std::string& column, sqlite::Value v) {
    d.db()
        .update("local_job_sessions", {{column, v}, {"synced", 0}}, "session_id = ?", {sessionId})
        .get();
  }
  void push(Device& d) { wait(syncLocalJobSessionsToSupabase(d.ctx())); }
  void pull(Device& d) { wait(pullJobSessionsFromSupabase(d.ctx())); }
  void syncAll(Device& d) {
    wait(syncLocalJobsToSupabase(d.ctx()));
    wait(pullJobsFromSupabase(d.ctx()));
    push(d);
    pull(d);
  }
  sqlite::Row session(Device& d, const std::string& sessionId) {
    auto rows =
        d.db().rawQuery("SELECT * FROM local_job_sessions WHERE session_id = ?", {sessionId}).get();
    EXPECT_EQ(rows.size(), 1u) << sessionId;
    return rows.empty() ? sqlite::Row() : rows.front();
  }

  std::string technicianId_;
  std::unique_ptr<Device> a_, b_;
};

TEST_F(SessionSyncTest, OfflineEditsOnTwoDevicesConvergeAndDurationsStayExact) {
  typeJob(*a_, "J-1");
  typeSession(*a_, "S-1", "J-1", 89'999);
  syncAll(*a_);
  syncAll(*b_);
  auto sent =
      sql("select s.duration_minutes, s.technician_id, j.job_id from public.job_sessions s join "
          "public.jobs j on j.id = s.job_id where s.session_id = 'S-1' and s.organization_id = $1",
          {org_});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["duration_minutes"], "1");
  EXPECT_EQ(sent[0]["technician_id"], technicianId_);
  EXPECT_EQ(sent[0]["job_id"], "J-1");
  // The pull leaves the exact local duration of a synced row; a new device gets the minutes.
  EXPECT_EQ(session(*a_, "S-1")["duration"], sqlite::Value(89'999));
  EXPECT_EQ(session(*a_, "S-1")["synced"], sqlite::Value(1));
  EXPECT_EQ(session(*b_, "S-1")["duration"], sqlite::Value(60'000));
  EXPECT_EQ(session(*b_, "S-1")["job_id"], sqlite::Value("J-1"));

  // Offline on A: a note; on B: the duration. B's push lands first.
  edit(*a_, "S-1", "notes", "gasket replaced");
  edit(*b_, "S-1", "duration", 600'000);
  push(*b_);
  pull(*a_);
  auto a = session(*a_, "S-1");
  EXPECT_EQ(a["notes"], sqlite::Value("gasket replaced"));
  EXPECT_EQ(a["duration"], sqlite::Value(600'000));
  EXPECT_EQ(a["synced"], sqlite::Value(0));
  push(*a_);
  pull(*a_);
  pull(*b_);
  for (Device* d : {a_.get(), b_.get()}) {
    auto row = session(*d, "S-1");
    EXPECT_EQ(row["notes"], sqlite::Value("gasket replaced"));
    EXPECT_EQ(row["duration"], sqlite::Value(600'000));
    EXPECT_EQ(row["synced"], sqlite::Value(1));
  }
}

// The bundled database's sample jobs hold local ids 1 and 2, numbers a new backend gives its first
// jobs: a session must go with its job's business id, never with a local id that merely matches.
TEST_F(SessionSyncTest, SessionsStayWithTheirJobWhereASampleJobHoldsItsBackendId) {
  typeJob(*a_, "J-7");
  typeSession(*a_, "S-SAMPLE", "J-7", 60'000);
  syncAll(*a_);
  auto job =
      sql("select id from public.jobs where organization_id = $1 and job_id = 'J-7'", {org_});
  ASSERT_EQ(job.size(), 1u);
  const std::int64_t backendId = std::stoll(job[0]["id"].get<std::string>());
  // On B a sample job holds that number (on a new backend one already does).
  b_->db()
      .rawUpdate(
          "UPDATE local_jobs SET id = ? WHERE job_Id = 'J-0001' AND "
          "NOT EXISTS (SELECT 1 FROM local_jobs WHERE id = ?)",
          {backendId, backendId})
      .get();
  ASSERT_EQ(textOf(b_->db()
                       .rawQuery("SELECT job_Id FROM local_jobs WHERE id = ?", {backendId})
                       .get()
                       .front()["job_Id"])
                .rfind("J-000", 0),
            0u);

  syncAll(*b_);
  EXPECT_EQ(session(*b_, "S-SAMPLE")["job_id"], sqlite::Value("J-7"));
  // B's own copy of J-7 has another local id; its push still names the backend's J-7.
  edit(*b_, "S-SAMPLE", "notes", "seen from B");
  push(*b_);
  auto sent = sql(
      "select j.job_id, s.notes from public.job_sessions s join public.jobs j on j.id = s.job_id "
      "where s.session_id = 'S-SAMPLE' and s.organization_id = $1",
      {org_});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["job_id"], "J-7");
  EXPECT_EQ(sent[0]["notes"], "seen from B");
  EXPECT_EQ(session(*b_, "S-SAMPLE")["synced"], sqlite::Value(1));
}

TEST_F(SessionSyncTest, SessionsWaitForTheirJobAndBlankIdsAreKeptUnderTheRemoteId) {
  typeSession(*a_, "S-nojob", "J-missing", 1000);
  typeJob(*a_, "J-2");
  syncAll(*a_);
  EXPECT_EQ(session(*a_, "S-nojob")["synced"], sqlite::Value(0));
  auto blank =
      sql("insert into public.job_sessions (organization_id, session_id, job_id, notes) "
          "select $1, '  ', id, 'from the office' from public.jobs where organization_id = $1 "
          "and job_id = 'J-2' returning id",
          {org_});
  ASSERT_EQ(blank.size(), 1u);
  const std::string local = "remote_" + blank[0]["id"].get<std::string>();
  pull(*a_);
  pull(*a_);
  EXPECT_EQ(session(*a_, local)["notes"], sqlite::Value("from the office"));
  EXPECT_EQ(session(*a_, local)["job_id"], sqlite::Value("J-2"));
}

TEST_F(SessionSyncTest, AnotherOrganizationsSessionsAreNeitherPulledNorPushed) {
  const std::string other = supabase::testing::organizationOwnedBy(env_, email_, "Other Co");
  auto theirJob =
      sql("insert into public.jobs (organization_id, job_id, title) values ($1, 'THEIRS', 'Roof') "
          "returning id",
          {other});
  ASSERT_EQ(theirJob.size(), 1u);
  const std::string jobId = theirJob[0]["id"].get<std::string>();
  sql("insert into public.job_sessions (organization_id, session_id, job_id, notes) values "
      "($1, 'S-THEIRS', $2::bigint, 'theirs')",
      {other, jobId});
  // This device once held the other organization's job (a user of both).
  a_->db()
      .rawInsert(
          "INSERT INTO local_jobs (job_Id, title, organization_id, synced) "
          "VALUES ('THEIRS', 'Roof', ?, 1)",
          {other})
      .get();
  typeSession(*a_, "S-MINE-THERE", "THEIRS", 5000);
  push(*a_);
  pull(*a_);
  EXPECT_TRUE(a_->db()
                  .rawQuery("SELECT 1 FROM local_job_sessions WHERE session_id = 'S-THEIRS'")
                  .get()
                  .empty());
  EXPECT_EQ(session(*a_, "S-MINE-THERE")["synced"], sqlite::Value(0));
  EXPECT_TRUE(sql("select 1 from public.job_sessions where session_id = 'S-MINE-THERE'").empty());
}

TEST_F(SessionSyncTest, APulledSessionKnowsWhoseItIs) {
  typeJob(*a_, "J-U");
  typeSession(*a_, "S-U", "J-U", 60'000);
  syncAll(*a_);
  syncAll(*b_);
  auto owner =
      sql("select user_id from public.job_sessions where session_id = 'S-U' and "
          "organization_id = $1",
          {org_});
  ASSERT_EQ(owner.size(), 1u);
  ASSERT_TRUE(owner[0]["user_id"].is_string());
  EXPECT_EQ(session(*b_, "S-U")["user_id"], sqlite::Value(owner[0]["user_id"].get<std::string>()));
  pull(*a_);  // a session made here before owners were kept learns it too
  EXPECT_EQ(session(*a_, "S-U")["user_id"], sqlite::Value(owner[0]["user_id"].get<std::string>()));
}

// The server stamps updated_at itself; this sets it as a change at that time would have.
void stampSession(const supabase::testing::BackendEnv& env, const std::string& sessionId,
                  const std::string& interval) {
  supabase::testing::sql(
      env, "do $$ begin perform set_config('session_replication_role', 'replica', true); "
           "update public.job_sessions set updated_at = now() + interval '" + interval +
               "' where session_id = '" + sessionId + "'; end $$");
}

// A pull reads what changed since the last one; a session whose job is not on the device yet
// holds the bookmark back until its job comes; an emptied table is filled in full.
TEST_F(SessionSyncTest, APullReadsOnlyWhatChangedAndASessionWaitingForItsJobStillComes) {
  // Session ids are unique across the backend's organizations.
  const std::string first = generateSessionUUID(), old = generateSessionUUID(),
                    late = generateSessionUUID(), next = generateSessionUUID();
  typeJob(*a_, "J-1");
  typeSession(*a_, first, "J-1", 60'000);
  syncAll(*a_);  // the pull keeps the time of the first session, the newest change it read
  auto addSession = [&](const std::string& sessionId, const std::string& businessJobId) {
    sql("insert into public.job_sessions (organization_id, session_id, job_id, notes) "
        "select $1, $2, id, 'from the office' from public.jobs where organization_id = $1 "
        "and job_id = $3",
        {org_, sessionId, businessJobId});
  };
  auto has = [](Device& d, const std::string& sessionId) {
    return !d.db()
                .rawQuery("SELECT 1 FROM local_job_sessions WHERE session_id = ?", {sessionId})
                .get()
                .empty();
  };
  addSession(old, "J-1");
  stampSession(env_, old, "-1 day");  // older than what A has pulled
  pull(*a_);
  EXPECT_FALSE(has(*a_, old));
  syncAll(*b_);  // a device's first pull reads everything
  EXPECT_TRUE(has(*b_, old));

  // A job A has not pulled yet, with a session; then a later change of another session.
  sql("insert into public.jobs (organization_id, job_id, title) values ($1, 'J-LATE', 'Roof')",
      {org_});
  addSession(late, "J-LATE");
  pull(*a_);
  EXPECT_FALSE(has(*a_, late));
  addSession(next, "J-1");
  stampSession(env_, next, "1 hour");
  pull(*a_);
  EXPECT_TRUE(has(*a_, next));
  wait(pullJobsFromSupabase(a_->ctx()));
  pull(*a_);
  EXPECT_TRUE(has(*a_, late));

  // An emptied table (another user's workspace cleared) is filled again in full.
  a_->db().rawDelete("DELETE FROM local_job_sessions").get();
  pull(*a_);
  EXPECT_TRUE(has(*a_, old));
  EXPECT_TRUE(has(*a_, first));
}


TEST_F(SessionSyncTest, ABadPageOfAPullWritesNothingOfItAndKeepsTheBookmark) {
  const std::string first = generateSessionUUID();
  typeJob(*a_, "J-1");
  typeSession(*a_, first, "J-1", 60'000);
  syncAll(*a_);
  testing::FaultProxy proxy(env_.url);
  Device c(env_, email_, org_, proxy.url());
  syncAll(c);
  const std::string key = jobSessionsPullBookmarkKey(org_);
  const auto bookmark = c.prefs().getString(key);
  ASSERT_TRUE(bookmark);
  const auto rows = [&] {
    return c.db()
        .rawQuery("SELECT session_id, job_id, notes, synced FROM local_job_sessions "
                  "ORDER BY session_id")
        .get();
  };
  const auto before = rows();
  const std::string job = sql(
      "select id from public.jobs where organization_id = $1 and job_id = 'J-1'", {org_})[0]["id"];
  auto row = [&](const std::string& sessionId, const std::string& updatedAt) {
    return R"({"id": 990001, "session_id": ")" + sessionId + R"(", "job_id": )" + job +
           R"(, "technician_id": null, "start_time": null, "end_time": null, )"
           R"("duration_minutes": 5, "user_id": null, "notes": "from the page", "updated_at": ")" +
           updatedAt + R"("})";
  };
  const std::string good = row("S-PAGE", "2030-01-01T00:00:00Z");
  // SQLite rolls the whole transaction back on this failure, not just the statement; the other
  // refuses its own row only.
  c.db()
      .execute(
          "CREATE TEMP TRIGGER poison BEFORE INSERT ON local_job_sessions WHEN NEW.session_id = "
          "'S-POISON' BEGIN SELECT RAISE(ROLLBACK, 'poisoned row'); END;"
          "CREATE TEMP TRIGGER refuse BEFORE INSERT ON local_job_sessions WHEN NEW.session_id = "
          "'S-REFUSED' BEGIN SELECT RAISE(ABORT, 'refused row'); END")
      .get();
  // The first page of what changed since the bookmark.
  auto firstPage = [](const std::string& body) {
    return [body](const testing::ProxyRequest& r, testing::ProxyAnswer& a) {
      if (r.method == "GET" && r.target.rfind("/rest/v1/job_sessions", 0) == 0 &&
          r.target.find("updated_at=gte.") != std::string::npos &&
          r.target.find("or=") == std::string::npos)
        a.body = body;
    };
  };
  const struct {
    const char* name;
    std::string body;
  } cases[] = {
      {"truncated", "[" + good.substr(0, good.size() - 8)},
      {"invalid UTF-8", "[" + row("S-PAGE", "2030-01-01T00:00:00Z\xff") + "]"},
      {"not an array", good},
      {"50 MB", "[" + std::string(50u << 20, ' ') + "]"},
      {"a row that ends the transaction after a good one",
       "[" + good + ", " + row("S-POISON", "2030-01-01T00:00:01Z") + "]"},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.name);
    proxy.rewrite = firstPage(cs.body);
    pull(c);
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(c.prefs().getString(key), bookmark);
  }

  // A row refused alone leaves the rest of its page, and holds the bookmark at its own time.
  proxy.rewrite = firstPage("[" + row("S-REFUSED", *bookmark) + ", " + good + "]");
  pull(c);
  EXPECT_EQ(session(c, "S-PAGE")["notes"], sqlite::Value("from the page"));
  EXPECT_TRUE(c.db()
                  .rawQuery("SELECT 1 FROM local_job_sessions WHERE session_id = 'S-REFUSED'")
                  .get()
                  .empty());
  EXPECT_EQ(c.prefs().getString(key), bookmark);

  // A bad page after a good one: the good one landed whole, the bookmark stays.
  edit(*a_, first, "notes", "seen on A");
  push(*a_);
  proxy.rewrite = [&](const testing::ProxyRequest& r, testing::ProxyAnswer& a) {
    if (r.method == "GET" && r.target.rfind("/rest/v1/job_sessions", 0) == 0 &&
        r.target.find("or=") != std::string::npos)
      a.body = "[" + good.substr(0, 20);
  };
  pull(c);
  EXPECT_EQ(session(c, first)["notes"], sqlite::Value("seen on A"));
  EXPECT_EQ(c.prefs().getString(key), bookmark);

  proxy.rewrite = nullptr;
  pull(c);
  EXPECT_GT(parseMicros(*c.prefs().getString(key)), parseMicros(*bookmark));
}

}  // namespace
}  // namespace app
