/*
 * Runs the schema migrations against small databases built from SQL text, then checks the
 * resulting schema and rows. Each test writes its starting database through the fixture, applies
 * the migrations, blocks on the returned future with get() and reads the result back with plain
 * queries. The target schema is not spelled out here: it comes from a database the app makes
 * itself, so a column added there also changes what the oldest base must reach. Further cases
 * cover a second run, a failed rebuild, missing tables and an error that must reach the caller.
 */
#include "app/backend/sqlite/schema_migrations.h"

#include <gtest/gtest.h>

#include "app/backend/sqlite/test_support.h"
#include "base/debug_log.h"

namespace app {
namespace {

using testing::ScratchDir;

// Older base databases: the oldest without materials, tasks or later columns, with millisecond
// dates and literal "null" texts; and one whose materials were keyed by a NOT NULL job_id.
const char* const kOldestBase =
    "CREATE TABLE local_jobs (id INTEGER PRIMARY KEY, job_Id TEXT, client_id TEXT, title TEXT,"
    " description TEXT, status TEXT, job_type TEXT, scheduled_date INTEGER, estimated_hours REAL,"
    " notes TEXT, created_at INTEGER, updated_at INTEGER, synced INTEGER NOT NULL DEFAULT 0,"
    " image_url TEXT, custom_fields TEXT);"
    "CREATE TABLE local_clients (id INTEGER PRIMARY KEY, client_id TEXT, client_type TEXT,"
    " first_name TEXT, last_name TEXT, company_name TEXT, street TEXT, unit TEXT, city TEXT,"
    " state TEXT, zip TEXT, phone TEXT, email TEXT, image_url TEXT, notes TEXT,"
    " industry_type TEXT, created_at INTEGER, updated_at INTEGER,"
    " synced INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE local_parts (id INTEGER PRIMARY KEY, part_id TEXT UNIQUE, part_number TEXT,"
    " mfg_part_number TEXT, description TEXT, unit TEXT, barcode TEXT, notes TEXT,"
    " part_type TEXT, file_path TEXT, website_url TEXT, quantity REAL, cost REAL, price REAL,"
    " safety_stock NUMERIC, created_at INTEGER, updated_at INTEGER);"
    "CREATE TABLE local_job_sessions (id INTEGER PRIMARY KEY, session_id TEXT, job_id TEXT,"
    " technician_id TEXT, start_time TEXT, end_time TEXT, duration INTEGER, notes TEXT,"
    " created_at TEXT, updated_at INTEGER, synced INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE local_job_intervals (id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " session_id TEXT NOT NULL, start_time INTEGER, end_time INTEGER, interval_type TEXT);"
    "INSERT INTO local_jobs (id, job_Id, scheduled_date) VALUES"
    " (1, 'MS', 1700000000000), (2, 'US', 1700000000000000), (3, 'NEG', -1700000000000),"
    " (4, 'TEXT', 'tomorrow'), (5, 'NONE', NULL);"
    "INSERT INTO local_clients (id, client_id, city, state, notes) VALUES"
    " (1, 'C1', 'null', 'Null', ' null'), (2, 'C2', 'Springfield', NULL, 'null');";

// Appended to kOldestBase, which has no materials table of its own. Of the four rows only the
// first has a job key, a job part id and no earlier row with the same id, so a successful rebuild
// keeps one row and a failed one leaves four.
const char* const kNotNullJobParts =
    "CREATE TABLE local_job_parts (id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " job_part_id TEXT, job_id TEXT NOT NULL, part_id INTEGER NOT NULL,"
    " quantity REAL NOT NULL DEFAULT 1, price_at_time REAL, notes TEXT, created_at INTEGER,"
    " synced INTEGER NOT NULL DEFAULT 0);"
    "INSERT INTO local_job_parts (id, job_part_id, job_id, part_id, notes) VALUES"
    " (1, 'JP-1', 'J-1', 10, 'it''s kept'),"
    " (2, 'JP-2', '', 11, 'no key: dropped'),"
    " (3, NULL, 'J-1', 12, 'no job part id: dropped'),"
    " (4, 'JP-1', 'J-2', 13, 'repeated job part id: dropped');";

class SqliteMigrationsTest : public ::testing::Test {
 protected:
  // The file name is fixed, so a test builds one database; a second call in the same test would
  // aim at the same path.
  std::shared_ptr<sqlite::Database> fixture(const std::string& sql) {
    return testing::databaseFromSql(dir_.file("fixture.db"), sql);
  }
  // The schema every database must reach: the one the app makes from its own base database.
  std::map<std::string, std::set<std::string>> currentSchema() {
    testing::ManagedDatabase fresh;
    return testing::schemaOf(fresh.db());
  }
  // Outlives the database handles, which are locals of the test bodies and are destroyed before
  // the fixture object.
  ScratchDir dir_;
};

TEST_F(SqliteMigrationsTest, OldestBaseReachesTheCurrentSchemaAndASecondRunChangesNothing) {
  auto db = fixture(kOldestBase);
  applySqliteSchemaMigrations(*db).get();

  // Both maps are plain copies because operator[] is used on them: a table missing on one side
  // yields an empty set there and shows up as a mismatch.
  auto migrated = testing::schemaOf(*db);
  auto current = currentSchema();
  for (const char* table :
       {"local_jobs", "local_clients", "local_parts", "local_job_sessions", "local_job_intervals",
        "local_job_parts", "deleted_job_parts", "local_job_tasks"})
    EXPECT_EQ(migrated[table], current[table]) << table;
  for (const char* index : {"idx_local_job_parts_job", "idx_local_job_tasks_job"})
    EXPECT_TRUE(migrated["index"].count(index)) << index;

  // Row 1 is in milliseconds and is multiplied by 1000: 1700000000000 becomes 1700000000000000.
  // Row 2 already has that size and must not be scaled again. Row 3 shows that the size test
  // ignores the sign.
  auto dates = db->rawQuery("SELECT job_Id, scheduled_date FROM local_jobs ORDER BY id").get();
  EXPECT_EQ(dates[0]["scheduled_date"], sqlite::Value(1'700'000'000'000'000LL));
  EXPECT_EQ(dates[1]["scheduled_date"], sqlite::Value(1'700'000'000'000'000LL));
  EXPECT_EQ(dates[2]["scheduled_date"], sqlite::Value(-1'700'000'000'000'000LL));
  EXPECT_EQ(dates[3]["scheduled_date"], sqlite::Value("tomorrow")) << "text is left alone";
  EXPECT_TRUE(dates[4]["scheduled_date"].isNull());

  // Only the exact lower-case text counts as a literal null. 'Null' and ' null' may be something a
  // user typed, so they stay.
  auto clients = db->rawQuery("SELECT city, state, notes FROM local_clients ORDER BY id").get();
  EXPECT_TRUE(clients[0]["city"].isNull());
  EXPECT_EQ(clients[0]["state"], sqlite::Value("Null"));
  EXPECT_EQ(clients[0]["notes"], sqlite::Value(" null"));
  EXPECT_TRUE(clients[1]["notes"].isNull());
  EXPECT_EQ(clients[1]["city"], sqlite::Value("Springfield"));

  // SQLite raises schema_version whenever the schema changes, so an equal number after the second
  // run proves that no table or index was touched. The row comparison covers data, and would catch
  // dates being multiplied a second time.
  auto version = db->rawQuery("PRAGMA schema_version").get()[0].values()[0];
  auto rowsBefore = db->rawQuery("SELECT * FROM local_jobs ORDER BY id").get();
  applySqliteSchemaMigrations(*db).get();
  EXPECT_EQ(db->rawQuery("PRAGMA schema_version").get()[0].values()[0], version);
  EXPECT_EQ(db->rawQuery("SELECT * FROM local_jobs ORDER BY id").get(), rowsBefore);
}

TEST_F(SqliteMigrationsTest, MaterialsKeyedByNotNullJobIdAreRebuilt) {
  auto db = fixture(std::string(kOldestBase) + kNotNullJobParts);
  applySqliteSchemaMigrations(*db).get();

  // The column set alone would not show which key became mandatory: the rebuild moves NOT NULL
  // from job_id to local_job_id. A column that is absent passes this loop unnoticed and is caught
  // by the schema comparison after it.
  auto info = db->rawQuery("PRAGMA table_info(local_job_parts)").get();
  for (const auto& col : info) {
    if (col["name"] == sqlite::Value("job_id")) {
      EXPECT_EQ(col["notnull"], sqlite::Value(0));
    }
    if (col["name"] == sqlite::Value("local_job_id")) {
      EXPECT_EQ(col["notnull"], sqlite::Value(1));
    }
  }
  EXPECT_EQ(testing::schemaOf(*db)["local_job_parts"], currentSchema()["local_job_parts"]);
  // The old job_id value 'J-1' fills the new local_job_id and also stays in job_id. The doubled
  // quote in the fixture is SQL escaping, so the stored note has a single one.
  auto rows = db->rawQuery("SELECT id, local_job_id, job_id, notes FROM local_job_parts").get();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["local_job_id"], sqlite::Value("J-1"));
  EXPECT_EQ(rows[0]["job_id"], sqlite::Value("J-1"));
  EXPECT_EQ(rows[0]["notes"], sqlite::Value("it's kept"));
  EXPECT_TRUE(testing::schemaOf(*db)["index"].count("idx_local_job_parts_job"));
}

TEST_F(SqliteMigrationsTest, BrokenMaterialsUpgradeIsReportedAndTheRunGoesOn) {
  // A view in the way of the rebuild makes the upgrade fail half-way.
  auto db = fixture(std::string(kOldestBase) + kNotNullJobParts +
                    "CREATE VIEW local_job_parts_v2 AS SELECT 1;");
  std::vector<std::string> console;
  // The sink writes into a local vector by reference, so it is removed again before the test
  // returns.
  base::setDebugConsoleSink([&](std::string_view line) { console.emplace_back(line); });
  EXPECT_NO_THROW(applySqliteSchemaMigrations(*db).get());
  base::setDebugConsoleSink(nullptr);
  // Exactly one line is expected: the failed upgrade is reported once and the other steps stay
  // silent. rfind with position 0 tests for a prefix, leaving the error text after it free.
  ASSERT_EQ(console.size(), 1u);
  EXPECT_EQ(console[0].rfind("local_job_parts upgrade: ", 0), 0u) << console[0];
  EXPECT_TRUE(testing::schemaOf(*db).count("local_job_tasks")) << "later steps still ran";
  // Four rows include the three that a finished rebuild would have dropped, so this is the old
  // table with its old content.
  EXPECT_EQ(db->rawQuery("SELECT * FROM local_job_parts").get().size(), 4u)
      << "the rebuild rolled back whole";
}

TEST_F(SqliteMigrationsTest, BaseWithoutTheOptionalTablesStillMigrates) {
  // Only the job table: every step on a missing table is skipped.
  auto db = fixture(
      "CREATE TABLE local_jobs (id INTEGER PRIMARY KEY, job_Id TEXT,"
      " scheduled_date INTEGER);");
  applySqliteSchemaMigrations(*db).get();
  auto schema = testing::schemaOf(*db);
  EXPECT_FALSE(schema.count("local_clients"));
  EXPECT_TRUE(schema.count("local_job_tasks"));
  EXPECT_TRUE(schema["local_jobs"].count("scheduled_end_date INTEGER 0 -"));
}

// The pending mark is derived just once, in the run that adds its column. From then on the value
// belongs to the app.
TEST_F(SqliteMigrationsTest, ResourceListsOfUnsyncedJobsAreMarkedUnsentOnce) {
  auto db = fixture(
      "CREATE TABLE local_jobs (id INTEGER PRIMARY KEY, job_Id TEXT, scheduled_date INTEGER,"
      " assigned_resources TEXT, synced INTEGER NOT NULL DEFAULT 0);"
      "INSERT INTO local_jobs (id, job_Id, assigned_resources, synced) VALUES"
      " (1, 'UNSENT', '[{\"id\":1,\"name\":\"Bay 1\",\"type\":\"workstation\"}]', 0),"
      " (2, 'SENT', '[{\"id\":1,\"name\":\"Bay 1\",\"type\":\"workstation\"}]', 1),"
      " (3, 'EMPTY', NULL, 0);");
  applySqliteSchemaMigrations(*db).get();
  auto marks = [&] {
    std::vector<sqlite::Value> out;
    for (const auto& r :
         db->rawQuery("SELECT assigned_resources_pending FROM local_jobs ORDER BY id").get())
      out.push_back(r["assigned_resources_pending"]);
    return out;
  };
  // Row 1 has a list and synced = 0, so it gets 1. Row 2 was already synced and row 3 has no list,
  // so both get 0.
  EXPECT_EQ(marks(),
            (std::vector<sqlite::Value>{sqlite::Value(1), sqlite::Value(0), sqlite::Value(0)}));
  // Later runs leave the marks as the app set them.
  db->execute("UPDATE local_jobs SET assigned_resources_pending = 0").get();
  // Row 1 still has a list and synced = 0 here, so a step that derived the marks again would turn
  // its 0 back into 1.
  applySqliteSchemaMigrations(*db).get();
  EXPECT_EQ(marks(),
            (std::vector<sqlite::Value>{sqlite::Value(0), sqlite::Value(0), sqlite::Value(0)}));
}

// SQLite refuses to add columns to a view, so putting one in place of local_jobs breaks a step.
// Unlike the materials upgrade, which is logged and passed over, this error has to come out of the
// future.
TEST_F(SqliteMigrationsTest, AFailingStepFailsTheRun) {
  auto db = fixture(
      "CREATE TABLE jobs_data (id INTEGER PRIMARY KEY, job_Id TEXT, scheduled_date INTEGER);"
      "CREATE VIEW local_jobs AS SELECT * FROM jobs_data;");
  EXPECT_THROW(applySqliteSchemaMigrations(*db).get(), sqlite::DatabaseError);
}

}  // namespace
}  // namespace app
