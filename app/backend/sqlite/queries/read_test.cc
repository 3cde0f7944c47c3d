/*
 * Runs the read statements against a test database and checks which rows come back, in what order
 * and with which typed values. A test fills the tables through the fixture's insert helpers or
 * plain SQL, calls a perform function and blocks on its future with get(). The data sets near
 * misses beside the matches, so a condition that is too loose shows up as well as one that is too
 * strict. Job dates are offsets from one fixed day, because the day and map reads depend on exact
 * boundaries.
 */
#include "app/backend/sqlite/queries/read.h"

#include <gtest/gtest.h>

#include "app/backend/sqlite/queries/update.h"
#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"

namespace app {
namespace {

constexpr std::int64_t kDayUs = 86'400'000'000LL;
constexpr std::int64_t kHourUs = 3'600'000'000LL;
// 2026-03-10T00:00:00Z in microseconds.
constexpr std::int64_t kDay = 1'773'100'800'000'000LL;

// Serves the different job row classes, which share the name jobId(). A null id becomes "?", so it
// fails the comparison instead of being read from an empty optional.
template <typename Row>
std::vector<std::string> jobIds(const std::vector<Row>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.jobId().value_or("?"));
  return out;
}

class SqliteReadTest : public ::testing::Test {
 protected:
  sqlite::Database& db() { return local_.db(); }
  // The dates are stored as given, in either unit, and an end left at its default is stored as
  // NULL. The get() makes the row visible to the next statement.
  void job(const std::string& id, sqlite::Value scheduled, sqlite::Value end = {},
           const std::string& clientId = "", const std::string& title = "Job") {
    db().insert("local_jobs", {{"job_Id", id},
                               {"scheduled_date", scheduled},
                               {"scheduled_end_date", end},
                               {"client_id", clientId},
                               {"title", title}})
        .get();
  }
  void client(std::int64_t id, const std::string& clientId, sqlite::Value company,
              sqlite::Value first, sqlite::Value last = {}) {
    db().insert("local_clients", {{"id", id},
                                  {"client_id", clientId},
                                  {"company_name", company},
                                  {"first_name", first},
                                  {"last_name", last}})
        .get();
  }
  void part(const std::string& partId, const std::string& number, const std::string& description,
            sqlite::Value barcode = {}) {
    db().insert("local_parts", {{"part_id", partId},
                                {"part_number", number},
                                {"description", description},
                                {"barcode", barcode}})
        .get();
  }
  // SQLiteManager::instance() must read this same database: the first test compares the manager's
  // answer with the direct read.
  testing::ManagedDatabase local_;
};

// The day is [kDay, kDay + 24 hours). US-NEXT-DAY starts exactly on the excluded end and MS-BEFORE
// one millisecond too early. MULTI began a day earlier but ends after the day starts, so it
// overlaps, while MULTI-ENDED stopped one microsecond before it. An end of 0 counts as no end, so
// NO-END belongs to its own start day alone.
TEST_F(SqliteReadTest, DayAndWindowReadsAcceptBothUnitsAndMultiDayJobs) {
  job("US-IN", kDay + kHourUs);
  job("MS-IN", (kDay + 2 * kHourUs) / 1000);
  job("US-NEXT-DAY", kDay + kDayUs);
  job("MS-BEFORE", kDay / 1000 - 1);
  job("MULTI", kDay - kDayUs, kDay + kDayUs);
  job("MULTI-ENDED", kDay - 2 * kDayUs, kDay - 1);
  job("NO-END", kDay - kDayUs, 0);

  // MS-IN, at 02:00, is expected ahead of MULTI, which began the day before, so the order checked
  // here is not chronological.
  auto day = performGetJobsCopy(db(), kDay).get();
  EXPECT_EQ(jobIds(day), (std::vector<std::string>{"MS-IN", "MULTI", "US-IN"}));
  EXPECT_TRUE(performGetJobsCopy(db(), std::nullopt).get().empty());

  // The direct read takes the window's end first, the manager its start first. Both are plain
  // integers, so swapped arguments would still compile.
  auto window = performGetJobsForMap(db(), kDay + 2 * kDayUs, kDay).get();
  EXPECT_EQ(jobIds(window), (std::vector<std::string>{"MS-IN", "MULTI", "US-IN", "US-NEXT-DAY"}));
  auto viaManager = SQLiteManager::instance().getJobsForMap(kDay, kDay + 2 * kDayUs).get();
  EXPECT_EQ(jobIds(viaManager), jobIds(window));
}

TEST_F(SqliteReadTest, DisplayNamesOfJobLists) {
  client(1, "C-NULL", " null ", "Ann");
  client(42, "C-42", "Acme", "Bo");
  // The starts are a microsecond apart, in the order of the cases, because the loop below pairs
  // rows and cases by index.
  job("NULL-COMPANY", kDay, {}, "C-NULL");
  job("BY-INT-ID", kDay + 1, {}, " 42 ");
  job("NO-CLIENT", kDay + 2, {}, "  ");
  job("MISSING-CLIENT", kDay + 3, {}, "C-GONE");

  struct Case {
    const char* job;
    const char* listed;  // day list and job search
    const char* mapped;  // map, which drops empty names only
  };
  // A company stored as " null " counts as missing in the two lists, which fall back to the first
  // name, while the map trims it and shows it. The client id " 42 " equals no client_id and is
  // matched, once trimmed, to row id 42. A blank client id and an id that no client has give
  // different texts.
  const Case cases[] = {{"NULL-COMPANY", "Ann", "null"},
                        {"BY-INT-ID", "Acme", "Acme"},
                        {"NO-CLIENT", "No client", "No client"},
                        {"MISSING-CLIENT", "Unknown client", "Unknown client"}};
  auto day = performGetJobsCopy(db(), kDay).get();
  auto all = performGetJobs(db(), "").get();
  auto map = performGetJobsForMap(db(), kDay + kDayUs, kDay).get();
  ASSERT_EQ(day.size(), 4u);
  ASSERT_EQ(all.size(), 4u);
  ASSERT_EQ(map.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(day[i].data["display_name"], sqlite::Value(cases[i].listed)) << cases[i].job;
    EXPECT_EQ(all[i].displayName(), cases[i].listed) << cases[i].job;
    EXPECT_EQ(map[i].displayName(), cases[i].mapped) << cases[i].job;
  }
}

TEST_F(SqliteReadTest, JobSearchTakesWildcardsAndQuotesLiterally) {
  const std::vector<std::pair<std::string, std::string>> titles = {
      {"T1", "50% off"},  {"T2", "500 units"}, {"T3", "a_b"},     {"T4", "axb"},
      {"T5", "C:\\temp"}, {"T6", "C:xtemp"},   {"T7", "O'Brien"}, {"T8", "x'; DROP TABLE y"}};
  std::int64_t n = 0;
  for (const auto& [id, title] : titles) job(id, kDay + ++n, {}, "", title);
  client(7, "C-7", "Pumps & Co", "Eve");
  job("BY-CLIENT", kDay + 100, {}, "C-7", "Service");

  struct Case {
    const char* search;
    std::vector<std::string> found;
  };
  // As a wildcard, the % in "50%" would also find "500 units", and the _ in "a_b" would also find
  // "axb". "o'brien" shows that case is ignored. " '; DROP " can match T8 only after its outer
  // blanks are dropped, since the title has an x before the quote. The last two hits come from the
  // client's company and first name.
  const Case cases[] = {{"50%", {"T1"}},        {"a_b", {"T3"}},        {"C:\\t", {"T5"}},
                        {"o'brien", {"T7"}},    {" '; DROP ", {"T8"}},  {"pumps", {"BY-CLIENT"}},
                        {"eve", {"BY-CLIENT"}}, {"nothing like it", {}}};
  for (const auto& c : cases)
    EXPECT_EQ(jobIds(performGetJobs(db(), c.search).get()), c.found) << c.search;
  EXPECT_EQ(performGetJobs(db(), std::nullopt).get().size(), titles.size() + 1);
}

// With tens of thousands of jobs and clients a job read that scans the clients for every job
// takes minutes; each must find a job's client through an index on either key form.
TEST_F(SqliteReadTest, JobReadsFindEachClientThroughAnIndex) {
  for (const bool filtered : {false, true}) {
    sqlite::Args args;
    if (filtered) args.assign(6, sqlite::Value("%x%"));
    const auto plan = db().rawQuery("EXPLAIN QUERY PLAN " + jobSearchSql(filtered), args).get();
    std::string steps;
    for (const auto& row : plan) steps += row["detail"].asText() + "\n";
    // SQLite's plan says SCAN for a pass over a whole table and SEARCH for an indexed lookup. Both
    // indexes must appear, one for client_id and one for the row id as text, since a job may hold
    // either.
    EXPECT_EQ(steps.find("SCAN c"), std::string::npos) << steps;
    EXPECT_NE(steps.find("SEARCH c USING INDEX idx_local_clients_key"), std::string::npos) << steps;
    EXPECT_NE(steps.find("SEARCH c USING INDEX idx_local_clients_id_text"), std::string::npos)
        << steps;
  }
}

TEST_F(SqliteReadTest, JobsOfOneClientNewestFirst) {
  client(42, "C-42", "Acme", "Bo");
  job("OLD", kDay, {}, "C-42");
  // NEW names its client by row id and OLD by client_id, yet either key must return both, so
  // comparing the key with the job's own text would not be enough.
  job("NEW", kDay + kDayUs, {}, "42");
  job("OTHER", kDay, {}, "C-9");
  for (const char* key : {"C-42", " 42 "})
    EXPECT_EQ(jobIds(performGetJob(db(), key).get()), (std::vector<std::string>{"NEW", "OLD"}))
        << key;
  EXPECT_TRUE(performGetJob(db(), "   ").get().empty());
}

TEST_F(SqliteReadTest, SessionReads) {
  db().insert("local_jobs",
              {{"job_Id", "J1"}, {"title", "Boiler service"}, {"estimated_hours", 2.5}})
      .get();
  db().insert("local_jobs", {{"job_Id", "J2"}, {"title", "Boiler service annual"}}).get();
  db().insert("local_jobs", {{"job_Id", "J3"}, {"title", "Roof"}}).get();
  db().execute(
          "INSERT INTO local_job_sessions (session_id, job_id, technician_id, start_time, end_time,"
          " duration) VALUES"
          " ('s1', 'J1', 'tech_01', '2026-03-10T08:00:00.000Z', '2026-03-10T09:00:00.000Z', "
          "3600000),"
          " ('s2', 'J2', 'tech_01', '2026-03-11T08:00:00.000Z', '2026-03-11T10:00:00.000Z', "
          "7200000),"
          " ('s3', 'J2', 'tech_01', '2026-03-12T08:00:00.000Z', NULL, 0),"
          " ('s4', 'J3', 'tech_01', '2026-03-12T08:00:00.000Z', NULL, 60000)")
      .get();

  auto hours = performGetJobEstimatedHours(db(), "J1").get();
  ASSERT_EQ(hours.size(), 1u);
  EXPECT_EQ(hours[0].estimatedHours(), 2.5);

  // J1's own session, the zero-length s3 and the differently titled J3 drop out, which leaves s2
  // with 7,200,000 ms. Counting J1's hour as well would give 5,400,000, and counting s3 too would
  // give 3,600,000.
  auto similar = performGetSimilarJobsAvgDuration(db(), "J1", "Boiler").get();
  ASSERT_EQ(similar.size(), 1u);
  EXPECT_EQ(similar[0].avgDurationMs(), 7'200'000.0) << "own and zero-length sessions left out";
  EXPECT_EQ(similar[0].data["job_count"], sqlite::Value(1));
  // An average over no sessions still yields one row, with a null value, so none[0] exists.
  auto none = performGetSimilarJobsAvgDuration(db(), "J1", "Nothing").get();
  EXPECT_EQ(none[0].avgDurationMs(), std::nullopt);

  auto sessions = performGetJobSessions(db(), "J2").get();
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[0].jobId(), "J2");
  EXPECT_EQ(sessions[0].duration(), 7'200'000);
  EXPECT_EQ(sessions[1].endTime(), std::nullopt);
  EXPECT_EQ(performSumTechJobSessions(db(), "J2").get()[0].lifetimeJobDuration(), 7'200'000);
  EXPECT_EQ(performSumTechJobSessions(db(), "NONE").get()[0].lifetimeJobDuration(), std::nullopt);

  auto open = performCurrentJob(db(), "J2").get();
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].data["start_time"], sqlite::Value("2026-03-12T08:00:00.000Z"));
  // The session this device's timer starts is the one the open-session lookup finds.
  performStartJob(db(), "J1", std::nullopt, "s9").get();
  auto started = performCurrentJob(db(), "J1").get();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].data["end_time"], sqlite::Value());
}

TEST_F(SqliteReadTest, ClientSearchSkipsDeletedAndTakesUnderscoresLiterally) {
  db().execute(
          "INSERT INTO local_clients (id, client_id, first_name, email, deleted_at) VALUES"
          " (1, 'C1', 'Amy', 'amy_b@example.com', NULL),"
          " (2, 'C2', 'Ben', 'amyxb@example.com', '   '),"
          " (3, 'C3', 'Cal', 'cal@example.com', '2026-01-01'),"
          " (4, 'C4', 'Dee', 'dee@example.com', '')")
      .get();
  struct Case {
    const char* search;
    std::vector<std::int64_t> ids;
  };
  // A deleted_at that is NULL, empty or all blanks means the client is not deleted, so ids 1, 2
  // and 4 stay listed and only the dated id 3 is hidden. As a wildcard, the underscore in "amy_b"
  // would also match "amyxb".
  const Case cases[] = {{"", {1, 2, 4}},
                        {"amy_b", {1}},
                        {"example.com", {1, 2, 4}},
                        {"cal@example.com", {}},
                        {"dee@example.com", {4}}};
  for (const auto& c : cases) {
    std::vector<std::int64_t> ids;
    auto rows = performGetClients(db(), c.search).get();
    for (const auto& r : rows) ids.push_back(*r.id());
    EXPECT_EQ(ids, c.ids) << c.search;
  }
  auto byId = performGetClient(db(), " 2 ").get();
  ASSERT_EQ(byId.size(), 1u);
  EXPECT_EQ(byId[0].clientId(), "C2");
  EXPECT_EQ(performGetClient(db(), "C3").get().size(), 1u) << "a single read ignores deletion";
}

TEST_F(SqliteReadTest, PartSearchMatchesCompactNumbersAndRanksByScore) {
  // Without its separators "AB-12/3" equals the search "ab 123", also without its blank. "XAB123"
  // merely contains that text, and P3 has it in the description alone, so the three parts cover
  // three levels of score.
  part("P1", "AB-12/3", "Valve");
  part("P2", "XAB123", "Gasket");
  part("P3", "Z-9", "ab 123 fitting");
  part("P4", "Q-1", "Unrelated");

  auto names = [](const std::vector<GetPartsRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(*r.partId());
    return out;
  };
  // Compact part-number equality (965) beats words found in the part number with the digit bonus
  // (735) and words found in the description only (720); the separators typed do not matter.
  EXPECT_EQ(names(performGetParts(db(), "ab 123").get()),
            (std::vector<std::string>{"P1", "P2", "P3"}));
  EXPECT_EQ(names(performGetParts(db(), "AB-12").get()), (std::vector<std::string>{"P1", "P2"}));
  EXPECT_EQ(names(performGetParts(db(), "").get()),
            (std::vector<std::string>{"P1", "P4", "P2", "P3"}))
      << "a blank search lists every part by part number";
  EXPECT_EQ(names(performGetParts(db(), "gasket").get()), (std::vector<std::string>{"P2"}));
  EXPECT_EQ(performGetPart(db(), " P3 ").get().at(0).description(), "ab 123 fitting");
  EXPECT_TRUE(performGetPart(db(), " ").get().empty());
}

TEST_F(SqliteReadTest, PartSearchKeepsAtMostTwoHundredRows) {
  db().transaction([](sqlite::Transaction& t) -> base::Future<void> {
        for (int i = 0; i < 250; ++i) {
          sqlite::ColumnValues row;
          row.emplace_back("part_id", "P" + std::to_string(i));
          row.emplace_back("part_number", "FLT-" + std::to_string(1000 + i));
          row.emplace_back("description", "Filter");
          co_await t.insert("local_parts", row);
        }
      })
      .get();
  // Added last and as the 251st match, so a read that stopped at 200 rows before ranking them
  // could miss it.
  part("EXACT", "FLT", "Filter housing");
  auto rows = performGetParts(db(), "flt").get();
  ASSERT_EQ(rows.size(), 200u);
  EXPECT_EQ(rows[0].partId(), "EXACT") << "the best score comes first";
}

TEST_F(SqliteReadTest, JobMaterialsByLocalOrBackendKey) {
  db().execute(
          "INSERT INTO local_job_parts (job_part_id, local_job_id, job_id, part_id, created_at,"
          " synced) VALUES"
          " ('a', 'J-1', 'J-1', 1, 10, 1),"
          " ('b', 'J-1', '9001', 2, 20, 0),"
          " ('c', 'J-2', 'J-2', 3, 30, 0)")
      .get();
  auto local = performGetJobParts(db(), "J-1").get();
  ASSERT_EQ(local.size(), 2u);
  EXPECT_EQ(local[0].jobPartId(), "b") << "newest first";
  // Row b carries the local key J-1 and the backend key 9001 in separate columns, so it is found
  // by either, while row a has no backend key to match.
  auto backend = performGetJobParts(db(), "9001").get();
  ASSERT_EQ(backend.size(), 1u);
  EXPECT_EQ(backend[0].partId(), 2);
  EXPECT_EQ(performGetUnsyncedJobParts(db()).get().size(), 2u);
}

}  // namespace
}  // namespace app
