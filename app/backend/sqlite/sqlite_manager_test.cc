/*
 * Checks how the local database is opened, reopened, retried after a failure and shared between
 * callers, with real files in a scratch folder. The manager's state is process-wide, so the
 * fixture resets it and redirects its folder before a test, then undoes both afterwards. A
 * resetForTesting in the middle of a test plays the part of a process restart, since the file
 * stays on disk. The open waits for the run loop, so it is driven with runUntil, while single
 * statements are waited for with get().
 */
#include "app/backend/sqlite/sqlite_manager.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/backend/sqlite/test_support.h"
#include "base/run_loop.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// Tables that must hold no row after a first run, whatever the copied base database brought along.
const char* const kWipedTables[] = {
    "local_job_parts",       "local_job_tasks", "local_job_intervals", "local_session_intervals",
    "local_job_sessions",    "local_jobs",      "local_clients",       "local_parts",
    "local_client_contacts", "local_invoices",  "local_payments"};

class SqliteManagerTest : public ::testing::Test {
 protected:
  // The reset comes first so that a database left open earlier in the process is not taken for
  // this test's own. Nothing here creates the "data" folder.
  void SetUp() override {
    SQLiteManager::resetForTesting();
    SQLiteManager::setDatabasesDirectoryOverride((dir_.path() / "data").string());
  }
  // Runs before dir_ is destroyed, so the database is closed while its folder still exists. The
  // overrides are static and would otherwise carry over into the next test.
  void TearDown() override {
    SQLiteManager::resetForTesting();
    SQLiteManager::setDatabasesDirectoryOverride(std::nullopt);
    SQLiteManager::setBaseDatabaseAssetOverride(std::nullopt);
  }
  std::string dbPath() const { return (dir_.path() / "data" / "client_list.db").string(); }
  // Files in the data folder other than the database and its WAL companions.
  std::vector<std::string> strayFiles() const {
    std::vector<std::string> out;
    // An open that failed early may leave no folder at all; that counts as no stray files, whereas
    // iterating over a missing folder would throw.
    if (!fs::exists(dir_.path() / "data")) return out;
    for (const auto& e : fs::directory_iterator(dir_.path() / "data")) {
      auto name = e.path().filename().string();
      // The prefix also lets "client_list.db-wal" and "client_list.db-shm" pass. A name containing
      // "first-run" is reported even when it starts with that prefix, because it is a leftover of
      // the copy.
      if (name.rfind("client_list.db", 0) == 0 && name.find("first-run") == std::string::npos)
        continue;
      out.push_back(name);
    }
    return out;
  }
  void openOnce() { base::runUntil(SQLiteManager::instance().initialize()); }
  // An asset built from SQL, standing in for the one the build makes.
  std::string makeAsset(const std::string& sql) {
    std::string path = dir_.file("asset.db");
    // The file name is fixed, so a second call in the same test would otherwise run its CREATE
    // TABLE statements against the tables of the first.
    fs::remove(path);
    testing::databaseFromSql(path, sql)->close();
    return path;
  }

  ScratchDir dir_;
};

TEST_F(SqliteManagerTest, FirstRunCopiesTheBaseDatabaseMigratesAndWipesTheSampleRows) {
  ASSERT_TRUE(fs::exists(baseDatabaseAssetPath())) << "the build makes the base database";
  openOnce();
  auto db = SQLiteManager::database();
  EXPECT_EQ(db->path(), dbPath());
  for (const char* table : kWipedTables) {
    auto rows = db->rawQuery(std::string("SELECT COUNT(*) AS n FROM ") + table).get();
    EXPECT_EQ(rows[0]["n"], sqlite::Value(0)) << table;
  }
  auto schema = testing::schemaOf(*db);
  EXPECT_TRUE(schema.count("deleted_job_parts"));
  EXPECT_TRUE(schema["local_jobs"].count("service_longitude REAL 0 -"));
  EXPECT_TRUE(schema["index"].count("idx_local_job_tasks_job"));
  EXPECT_EQ(db->rawQuery("PRAGMA journal_mode").get()[0].values()[0], sqlite::Value("wal"));
  EXPECT_TRUE(strayFiles().empty());
}

TEST_F(SqliteManagerTest, SecondRunReusesTheFileAndChangesNothing) {
  openOnce();
  auto db = SQLiteManager::database();
  // This row stands for user data: a wipe on the second open would remove it.
  db->insert("local_jobs", {{"job_Id", "KEEP"}, {"scheduled_date", 1'700'000'000'000'000LL}}).get();
  // SQLite raises this counter on each schema change, so an equal value shows that nothing was
  // even dropped and created again in the same form, which comparing schemaOf alone would miss.
  auto schemaVersion = db->rawQuery("PRAGMA schema_version").get()[0].values()[0];
  auto before = testing::schemaOf(*db);
  SQLiteManager::resetForTesting();

  openOnce();
  db = SQLiteManager::database();
  EXPECT_EQ(db->rawQuery("PRAGMA schema_version").get()[0].values()[0], schemaVersion);
  EXPECT_EQ(testing::schemaOf(*db), before);
  auto kept = db->rawQuery("SELECT job_Id, scheduled_date FROM local_jobs").get();
  ASSERT_EQ(kept.size(), 1u) << "no wipe on a later run";
  EXPECT_EQ(kept[0]["scheduled_date"], sqlite::Value(1'700'000'000'000'000LL));
}

TEST_F(SqliteManagerTest, MissingAssetFailsAndALaterCallTriesAgain) {
  SQLiteManager::setBaseDatabaseAssetOverride(dir_.file("nowhere.db"));
  // The failure arrives through the future rather than from the call itself, so the future can be
  // kept and compared with the retry below.
  auto failed = SQLiteManager::instance().initialize();
  EXPECT_THROW(base::runUntil(failed), std::runtime_error);
  EXPECT_FALSE(fs::exists(dbPath()));
  EXPECT_TRUE(strayFiles().empty());
  EXPECT_THROW(SQLiteManager::database(), std::logic_error);
  EXPECT_THROW(SQLiteManager::instance().getJobs().get(), std::logic_error)
      << "operations before an open fail";

  SQLiteManager::setBaseDatabaseAssetOverride(std::nullopt);
  auto retried = SQLiteManager::instance().initialize();
  // A different future shows that the failed open was not kept; otherwise each later call would
  // repeat the old error.
  EXPECT_FALSE(retried.sameAs(failed));
  base::runUntil(retried);
  EXPECT_TRUE(fs::exists(dbPath()));
}

// The wipe belongs to the first run only. If the copy stayed in place after a failed migration,
// the next open would take it for a finished database and keep the 'DEMO' client.
TEST_F(SqliteManagerTest, FirstRunThatFailsAfterTheCopyLeavesNoDatabaseSoTheWipeRunsNextTime) {
  // A local_jobs that is a view makes a migration step fail after the copy was written.
  SQLiteManager::setBaseDatabaseAssetOverride(makeAsset(
      "CREATE TABLE jobs_data (id INTEGER PRIMARY KEY, job_Id TEXT, scheduled_date INTEGER);"
      "CREATE VIEW local_jobs AS SELECT * FROM jobs_data;"
      "CREATE TABLE local_clients (id INTEGER PRIMARY KEY, client_id TEXT, first_name TEXT);"
      "INSERT INTO local_clients (client_id, first_name) VALUES ('DEMO', 'Sample');"));
  EXPECT_ANY_THROW(base::runUntil(SQLiteManager::instance().initialize()));
  EXPECT_FALSE(fs::exists(dbPath()));
  EXPECT_TRUE(strayFiles().empty()) << "the temporary copy is removed";

  SQLiteManager::setBaseDatabaseAssetOverride(makeAsset(
      "CREATE TABLE local_jobs (id INTEGER PRIMARY KEY, job_Id TEXT, scheduled_date INTEGER,"
      " created_at INTEGER);"
      "CREATE TABLE local_clients (id INTEGER PRIMARY KEY, client_id TEXT, first_name TEXT);"
      "CREATE TABLE local_parts (id INTEGER PRIMARY KEY, part_id TEXT);"
      "INSERT INTO local_clients (client_id, first_name) VALUES ('DEMO', 'Sample');"));
  openOnce();
  auto rows = SQLiteManager::database()->rawQuery("SELECT * FROM local_clients").get();
  EXPECT_TRUE(rows.empty()) << "sample rows are wiped on the run that succeeds";
}

TEST_F(SqliteManagerTest, ConcurrentCallersShareOneOpen) {
  auto first = SQLiteManager::instance().initialize();
  auto second = SQLiteManager::instance().initialize();
  EXPECT_FALSE(first.isReady()) << "the open waits for the loop";
  // Both calls came before the loop ran, so the second joined an open still in progress. Driving
  // either one completes both.
  EXPECT_TRUE(first.sameAs(second));
  base::runUntil(second);
  EXPECT_TRUE(first.isReady());
  auto db = SQLiteManager::database();
  auto later = SQLiteManager::instance().initialize();
  EXPECT_TRUE(later.isReady()) << "after a success later calls complete at once";
  EXPECT_EQ(SQLiteManager::database(), db);
}

// Two rows carry the same moment in different units: 1700000000000 milliseconds times 1000 is
// 1700000000000000 microseconds, so both must end with that value. The row without a creation time
// gets the time of the open, hence only a lower bound is checked.
TEST_F(SqliteManagerTest, OpenRepairsJobsWithoutScheduledDate) {
  openOnce();
  auto db = SQLiteManager::database();
  db->execute(
        "INSERT INTO local_jobs (job_Id, created_at) VALUES ('MS', 1700000000000), "
        "('US', 1700000000000000), ('NONE', NULL)")
      .get();
  // The rows were added after the first open had migrated, so only another open can repair them.
  SQLiteManager::resetForTesting();
  openOnce();
  db = SQLiteManager::database();
  auto rows = db->rawQuery("SELECT job_Id, scheduled_date FROM local_jobs ORDER BY id").get();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["scheduled_date"], sqlite::Value(1'700'000'000'000'000LL));
  EXPECT_EQ(rows[1]["scheduled_date"], sqlite::Value(1'700'000'000'000'000LL));
  EXPECT_GT(rows[2]["scheduled_date"].asInteger(), 1'700'000'000'000'000LL) << "now";
}

TEST_F(SqliteManagerTest, DataFolderFollowsXdg) {
  // The fixture's override wins over the environment and has to go before XDG_DATA_HOME can have
  // an effect.
  SQLiteManager::setDatabasesDirectoryOverride(std::nullopt);
  const char* saved = std::getenv("XDG_DATA_HOME");
  // Copied because setenv may invalidate the pointer getenv returned. The pointer itself is later
  // used only to tell an unset variable from an empty one.
  std::string old = saved ? saved : "";
  ::setenv("XDG_DATA_HOME", dir_.path().c_str(), 1);
  EXPECT_EQ(defaultDatabasesDirectory(), (dir_.path() / "baltrune").string());
  if (saved) {
    ::setenv("XDG_DATA_HOME", old.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
}

}  // namespace
}  // namespace app
