/*
 * Runs the write statements against a real local database and reads the rows back with plain SQL,
 * so a statement is checked by what it stored and not by its text. Each test builds its session,
 * job or part through the functions under test, then looks at the row through the fixture's
 * helpers. Futures are waited on with get(), which also brings a statement's error into the test.
 * Where a sum or a time must be exact, the test overwrites the stored times, passes fixed ones or
 * puts a fake clock in place.
 */
#include "app/backend/sqlite/queries/update.h"

#include <gtest/gtest.h>

#include "app/backend/sqlite/test_support.h"
#include "base/clock.h"

namespace app {
namespace {

// Ids and notes that would break a statement built by pasting text.
const char* const kHostileIds[] = {"plain", "O'Brien; DROP TABLE local_jobs; --",
                                   "50% _under\\score\"quote"};

// googletest makes a new fixture for each test, so rows written by one test are not seen by the
// next.
class SqliteWriteTest : public ::testing::Test {
 protected:
  sqlite::Database& db() { return local_.db(); }
  sqlite::Rows rows(const std::string& sql, sqlite::Args args = {}) {
    return db().rawQuery(sql, std::move(args)).get();
  }
  // Expects exactly one row. If there is none, the failure is recorded and an empty row returned,
  // so that r[0] is not read out of range.
  sqlite::Row session(const std::string& id) {
    auto r = rows("SELECT * FROM local_job_sessions WHERE session_id = ?", {id});
    EXPECT_EQ(r.size(), 1u) << id;
    return r.empty() ? sqlite::Row() : r[0];
  }
  // Ordering by id gives insertion order, which the tests rely on when they index the result.
  sqlite::Rows intervals(const std::string& id) {
    return rows("SELECT * FROM local_job_intervals WHERE session_id = ? ORDER BY id", {id});
  }
  testing::ManagedDatabase local_;
};

TEST_F(SqliteWriteTest, SessionStatementsKeepHostileTextExact) {
  // All ids go through one database, so a statement that matched too much would also touch the
  // earlier sessions.
  for (const char* id : kHostileIds) {
    const std::string sessionId = std::string("s-") + id;
    performStartJob(db(), id, std::string("note ") + id, sessionId).get();
    auto s = session(sessionId);
    EXPECT_EQ(s["job_id"], sqlite::Value(id));
    EXPECT_EQ(s["technician_id"], sqlite::Value("tech_01"));
    EXPECT_EQ(s["notes"], sqlite::Value(std::string("note ") + id));
    EXPECT_EQ(s["synced"], sqlite::Value(0));
    // A fatal check, because the next line reads the value as text.
    ASSERT_TRUE(s["start_time"].isText());
    EXPECT_EQ(s["start_time"].asText().back(), 'Z');

    performWorkSessionInterval(db(), sessionId).get();
    performUpdateSessionNotes(db(), std::string(id), sessionId).get();
    // The result counts changed rows: exactly one, even when the id holds quotes or wildcards.
    EXPECT_EQ(performUpdateSessionDuration(db(), 1234, sessionId).get(), 1);
    s = session(sessionId);
    EXPECT_EQ(s["notes"], sqlite::Value(id));
    EXPECT_EQ(s["duration"], sqlite::Value(1234));
    EXPECT_EQ(intervals(sessionId).size(), 1u);
  }
  // One session for each id shows that the table survived and no row was doubled.
  EXPECT_EQ(rows("SELECT * FROM local_job_sessions").size(), std::size(kHostileIds));
  EXPECT_EQ(performUpdateSessionDuration(db(), 1, "nobody").get(), 0);
}

// Walks one session through work, break, lunch, an undone break and the final sum. The interval
// order stays work, break, lunch throughout, so index 0 is the work interval in the later checks.
TEST_F(SqliteWriteTest, PauseResumeAndFinishSumOnlyWorkIntervals) {
  const std::string s = "s1";
  performStartJob(db(), "J1", std::nullopt, s).get();
  performWorkSessionInterval(db(), s).get();
  performStartBreakInterval(db(), s, "Lunch").get();
  auto kinds = intervals(s);
  EXPECT_EQ(kinds[1]["interval_type"], sqlite::Value("break")) << "only exactly lunch is lunch";
  performStartBreakInterval(db(), s, "lunch").get();
  EXPECT_EQ(intervals(s)[2]["interval_type"], sqlite::Value("lunch"));

  // A break started by mistake is removed and the last work interval reopened.
  performCloseFinalInterval(db(), s).get();
  // This is the only open interval now, since the final one was just closed; the removal below
  // must pick this one and leave the two closed breaks.
  performStartBreakInterval(db(), s, "break").get();
  performDeleteAccidentalBreak(db(), s).get();
  // Must reach back over the two closed breaks to the work interval at index 0.
  performReopenLastWorkInterval(db(), s).get();
  auto now = intervals(s);
  ASSERT_EQ(now.size(), 3u) << "the open break is gone, the closed ones stay";
  EXPECT_TRUE(now[0]["end_time"].isNull()) << "the work interval runs again";

  // Fixed clock values make the sums exact: 90 s of work, 10 min of break.
  db().execute(
          "UPDATE local_job_intervals SET start_time = 1000000, end_time = 1090000 "
          "WHERE interval_type = 'work';"
          "UPDATE local_job_intervals SET start_time = 2000000, end_time = 2600000 "
          "WHERE interval_type != 'work';")
      .get();
  // Only 1'090'000 - 1'000'000 = 90'000 may count. The break and the lunch row each span 600'000,
  // so including either would show at once.
  auto sum = performSumSessionIntervals(db(), s).get();
  EXPECT_EQ(sum.at(0)["total_work_ms"], sqlite::Value(90'000));
  performFinalizeSessionDuration(db(), s).get();
  EXPECT_EQ(session(s)["duration"], sqlite::Value(90'000));
  EXPECT_TRUE(session(s)["end_time"].isText());
  // A sum over no rows is null in SQL but still gives one row, so at(0) holds for an unknown
  // session too.
  EXPECT_TRUE(performSumSessionIntervals(db(), "none").get().at(0)["total_work_ms"].isNull());
}

TEST_F(SqliteWriteTest, RunningWorkIntervalCountsUntilNowAndFinalizeLeavesItOut) {
  performStartJob(db(), "J1", std::nullopt, "s").get();
  // Inserted directly to get an open interval that began 90 seconds ago, without waiting or
  // changing the clock.
  db().rawInsert(
          "INSERT INTO local_job_intervals (session_id, start_time, interval_type)"
          " VALUES ('s', strftime('%s','now') * 1000 - 90000, 'work')")
      .get();
  auto total = performSumSessionIntervals(db(), "s").get().at(0)["total_work_ms"].asInteger();
  EXPECT_GE(total, 90'000);
  // The upper bound leaves ten seconds for a slow run, since this test uses the real time.
  EXPECT_LT(total, 100'000);
  performFinalizeSessionDuration(db(), "s").get();
  // The only interval is still open, so there is no closed work to sum and the duration stays
  // null, while the end time is written all the same.
  EXPECT_TRUE(session("s")["duration"].isNull());
  EXPECT_TRUE(session("s")["end_time"].isText());
}

TEST_F(SqliteWriteTest, IntervalTimesComeFromTheAppClockInWholeSeconds) {
  // The quarter second is there to show that stored times are cut to whole seconds.
  base::FakeClock clock(1'773'129'600'250'000);  // 2026-03-10T08:00:00.25Z
  performStartJob(db(), "J1", std::nullopt, "s").get();
  performResumeWorkInterval(db(), "s").get();
  clock.advance(std::chrono::minutes(30));
  // The interval is still running, so its end is the fake clock's now. Both ends lose the same
  // quarter second, and 30 minutes give exactly 1'800'000.
  EXPECT_EQ(performSumSessionIntervals(db(), "s").get().at(0)["total_work_ms"],
            sqlite::Value(1'800'000));
  performCloseFinalInterval(db(), "s").get();
  clock.suspend(std::chrono::hours(3));  // a suspend is real time and counts
  performStartBreakInterval(db(), "s", "lunch").get();
  auto r = intervals("s");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0]["start_time"], sqlite::Value(1'773'129'600'000));
  EXPECT_EQ(r[0]["end_time"], sqlite::Value(1'773'131'400'000));
  // The end at 1'773'131'400'000 plus three hours, 10'800'000, gives this start.
  EXPECT_EQ(r[1]["start_time"], sqlite::Value(1'773'142'200'000));
  EXPECT_EQ(r[1]["interval_type"], sqlite::Value("lunch"));
}

TEST_F(SqliteWriteTest, ASessionKeepsWhoStartedIt) {
  performStartJob(db(), "J1", std::nullopt, "mine", std::string("U1")).get();
  // Leaves out the last argument, which must store null and not an empty text.
  performStartJob(db(), "J1", std::nullopt, "unknown").get();
  EXPECT_EQ(session("mine")["user_id"], sqlite::Value("U1"));
  EXPECT_TRUE(session("unknown")["user_id"].isNull());
}

TEST_F(SqliteWriteTest, ClosedSessionIsStoredWithItsWorkIntervalOrNotAtAll) {
  ClosedSessionClock clock{"2026-03-10T08:00:00.000Z", 1'773'129'600'000LL,
                           "2026-03-10T09:00:00.000Z", 1'773'133'200'000LL, 3'600'000};
  performInsertClosedJobSession(db(), "closed", "J'1", std::string("after; the fact"), clock).get();
  auto s = session("closed");
  // A session entered afterwards takes its start as created_at, not the time of the insert.
  EXPECT_EQ(s["created_at"], sqlite::Value(clock.startIso));
  EXPECT_EQ(s["duration"], sqlite::Value(3'600'000));
  auto work = intervals("closed");
  ASSERT_EQ(work.size(), 1u);
  EXPECT_EQ(work[0]["end_time"], sqlite::Value(clock.endMs));

  // The interval insert fails when its table is missing: the session must not stay behind.
  db().execute("ALTER TABLE local_job_intervals RENAME TO held_intervals").get();
  // The session insert could succeed by itself here, since its table is still in place; only
  // undoing both keeps "half" out.
  EXPECT_THROW(performInsertClosedJobSession(db(), "half", "J1", std::nullopt, clock).get(),
               sqlite::DatabaseError);
  EXPECT_TRUE(rows("SELECT * FROM local_job_sessions WHERE session_id = 'half'").empty());
}

// Covers both ways to move a session's start: one rewrites the session row alone, the other also
// shifts the first interval.
TEST_F(SqliteWriteTest, MovingClocks) {
  ClosedSessionClock clock{"2026-03-10T08:00:00.000Z", 1'000'000, "2026-03-10T08:05:00.000Z",
                           1'300'000, 300'000};
  // A closed session gives the first interval a fixed end at 1'300'000, which the one-minute limit
  // below is measured from.
  performInsertClosedJobSession(db(), "s", "J1", std::nullopt, clock).get();

  performMoveClosedSessionClock(db(), 600'000, "2026-03-10T09:10:00.000Z", "s",
                                "2026-03-10T09:00:00.000Z")
      .get();
  auto moved = session("s");
  EXPECT_EQ(moved["start_time"], sqlite::Value("2026-03-10T09:00:00.000Z"));
  EXPECT_EQ(moved["duration"], sqlite::Value(600'000));
  EXPECT_EQ(intervals("s")[0]["start_time"], sqlite::Value(1'000'000)) << "intervals untouched";

  // Moving the start 10 minutes later past a 5-minute first interval keeps one minute of it.
  performMoveOpenSessionStart(db(), 600'000, "s", "2026-03-10T08:10:00.000Z").get();
  auto first = intervals("s")[0];
  // 1'000'000 + 600'000 would be 1'600'000, past the end, so the start stops at 1'240'000.
  EXPECT_EQ(first["start_time"], sqlite::Value(1'300'000 - 60'000));
  performMoveOpenSessionStart(db(), -100'000, "s", "2026-03-10T08:08:20.000Z").get();
  // The second shift starts from the limited value, not from the first start, and gives 1'140'000.
  // A move to an earlier time needs no limit here.
  EXPECT_EQ(intervals("s")[0]["start_time"], sqlite::Value(1'240'000 - 100'000));
  EXPECT_EQ(session("s")["start_time"], sqlite::Value("2026-03-10T08:08:20.000Z"));
}

TEST_F(SqliteWriteTest, JobStatementsMarkTheJobUnsynced) {
  // The jobs start with synced 1, so the 0 read back later must come from the updates.
  for (const char* id : kHostileIds)
    db().insert("local_jobs", {{"job_Id", id}, {"synced", 1}, {"scheduled_date", 1}}).get();
  for (const char* id : kHostileIds) {
    performUpdateJobStatus(db(), id, "done").get();
    performUpdateJobScheduledDate(db(), id, 1'773'100'800'000'000LL).get();
    performUpdateJobInvoiced(db(), true, id).get();
    // Passes one empty note and one missing note; both must end up as null.
    EXPECT_EQ(performUpdateJobNotes(db(), std::string(""), std::nullopt, id).get(), 1);
    auto job = rows("SELECT * FROM local_jobs WHERE job_Id = ?", {id}).at(0);
    EXPECT_EQ(job["status"], sqlite::Value("done")) << id;
    EXPECT_EQ(job["scheduled_date"], sqlite::Value(1'773'100'800'000'000LL));
    EXPECT_EQ(job["is_invoiced"], sqlite::Value(1));
    EXPECT_TRUE(job["access_notes"].isNull()) << "an empty note is stored as null";
    EXPECT_TRUE(job["dispatcher_notes"].isNull());
    EXPECT_EQ(job["synced"], sqlite::Value(0));
    // A current time in milliseconds has 13 digits and would fail this bound, so it tells the two
    // units apart.
    EXPECT_GT(job["updated_at"].asInteger(), 100'000'000'000'000LL) << "microseconds";
  }
  // Every job was updated under its own id and none was lost on the way.
  EXPECT_EQ(rows("SELECT * FROM local_jobs WHERE status = 'done'").size(), std::size(kHostileIds));
  EXPECT_EQ(performUpdateJobNotes(db(), std::string("a"), std::string("b"), "absent").get(), 0);
}

TEST_F(SqliteWriteTest, ClientPartAndMaterialInserts) {
  LocalClientValues client;
  // Sets the row id, so the same values inserted again collide on it.
  client.id = 77;
  client.clientId = "C-77";
  client.firstName = "Zoë";
  client.lastName = "O'Neil";
  client.clientCompanyName = "100% \"Best\" _Co_";
  client.createdAt = client.updatedAt = 1'700'000'000'000LL;
  performInsertLocalClient(db(), client).get();
  auto c = rows("SELECT * FROM local_clients WHERE id = 77").at(0);
  EXPECT_EQ(c["company_name"], sqlite::Value("100% \"Best\" _Co_"));
  EXPECT_EQ(c["last_name"], sqlite::Value("O'Neil"));
  EXPECT_TRUE(c["unit"].isNull());
  EXPECT_THROW(performInsertLocalClient(db(), client).get(), sqlite::DatabaseError)
      << "no conflict rule";

  LocalPartValues part;
  part.partId = "P-1";
  part.description = "first";
  part.sourcing = "Make";
  // The last 999 microseconds must be cut and not rounded up: the stored value ends in 123.
  part.createdAt = base::DateTime::fromMicrosecondsSinceEpoch(1'700'000'000'123'999LL, true);
  auto id = performInsertLocalPart(db(), part).get();
  // Description and sourcing change before the second try, so a replaced row would be told from
  // the first one.
  part.description = "another device's part";
  part.sourcing = "buy";
  EXPECT_THROW(performInsertLocalPart(db(), part).get(), sqlite::DatabaseError)
      << "a key the device holds is refused, not replaced";
  auto parts = rows("SELECT * FROM local_parts");
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0]["id"], sqlite::Value(id));
  EXPECT_EQ(parts[0]["description"], sqlite::Value("first"));
  EXPECT_EQ(parts[0]["sourcing"], sqlite::Value("buy")) << "only \"make\" exactly is made";
  EXPECT_EQ(parts[0]["synced"], sqlite::Value(1));
  EXPECT_EQ(parts[0]["created_at"], sqlite::Value(1'700'000'000'123LL));

  LocalJobPartValues material;
  material.jobPartId = "jp-1";
  material.localJobId = "J'1";
  // Only the required members are set; quantity and the optional ones keep their defaults.
  material.partId = 5;
  auto first = performInsertLocalJobPart(db(), material).get();
  EXPECT_GT(first, 0);
  auto m = rows("SELECT * FROM local_job_parts").at(0);
  EXPECT_EQ(m["job_id"], sqlite::Value("J'1")) << "the older key column is filled too";
  EXPECT_EQ(m["synced"], sqlite::Value(0));
  // The same job part id again breaks the column's UNIQUE rule.
  EXPECT_THROW(performInsertLocalJobPart(db(), material).get(), sqlite::DatabaseError);

  // Blanks alone trim to an empty id and match nothing, whereas the padded id below trims to
  // "jp-1" and removes the row.
  EXPECT_EQ(performDeleteLocalJobPart(db(), "   ").get(), 0);
  EXPECT_EQ(performDeleteLocalJobPart(db(), " jp-1 ").get(), 1);
}

TEST_F(SqliteWriteTest, MaterialInsertWithoutTheOlderKeyColumn) {
  // Rebuilds the table without job_id. An insert that named that column regardless would fail
  // here.
  db().execute(
          "DROP TABLE local_job_parts;"
          "CREATE TABLE local_job_parts (id INTEGER PRIMARY KEY AUTOINCREMENT,"
          " job_part_id TEXT NOT NULL UNIQUE, local_job_id TEXT NOT NULL,"
          " supabase_job_id INTEGER, part_id INTEGER NOT NULL, part_number TEXT,"
          " description TEXT, quantity REAL NOT NULL DEFAULT 1, price_at_time REAL,"
          " notes TEXT, created_at INTEGER, updated_at INTEGER,"
          " synced INTEGER NOT NULL DEFAULT 0);")
      .get();
  LocalJobPartValues material;
  // partId keeps its default 0, which satisfies the NOT NULL column, as no foreign key is
  // declared.
  material.jobPartId = "jp";
  material.localJobId = "J1";
  EXPECT_GT(performInsertLocalJobPart(db(), material).get(), 0);
}

}  // namespace
}  // namespace app
