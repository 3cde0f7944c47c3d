#include "app/backend/sqlite/schema_migrations.h"

#include <string>
#include <utility>

#include "app/backend/sqlite/statement_args.h"
#include "app/backend/sqlite/sync_shadow.h"
#include "base/debug_log.h"

namespace app {

// Also the pattern for the rebuilt table, whose name is put in place of the first local_job_parts
// in this text. job_id may be null here; a table that still has it NOT NULL is rebuilt to this
// form.
const char* const kLocalJobPartsDeclaration =
    "CREATE TABLE IF NOT EXISTS local_job_parts (\n"
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "  job_part_id TEXT NOT NULL UNIQUE,\n"
    "  local_job_id TEXT NOT NULL,\n"
    "  job_id TEXT,\n"
    "  supabase_job_id INTEGER,\n"
    "  part_id INTEGER NOT NULL,\n"
    "  part_number TEXT,\n"
    "  description TEXT,\n"
    "  quantity REAL NOT NULL DEFAULT 1,\n"
    "  price_at_time REAL,\n"
    "  notes TEXT,\n"
    "  created_at INTEGER,\n"
    "  updated_at INTEGER,\n"
    "  synced INTEGER NOT NULL DEFAULT 0\n"
    ")";

// The job part id is the primary key, so one removed material has at most one row.
const char* const kDeletedJobPartsDeclaration =
    "CREATE TABLE IF NOT EXISTS deleted_job_parts (\n"
    "  job_part_id TEXT PRIMARY KEY,\n"
    "  local_job_id TEXT,\n"
    "  deleted_at INTEGER NOT NULL\n"
    ")";

// The notes column is not declared here; it is added to this table by a later column step, on new
// and existing databases alike.
const char* const kLocalJobTasksDeclaration =
    "CREATE TABLE IF NOT EXISTS local_job_tasks (\n"
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "  task_id TEXT NOT NULL UNIQUE,\n"
    "  local_job_id TEXT NOT NULL,\n"
    "  title TEXT NOT NULL,\n"
    "  sort_order INTEGER NOT NULL DEFAULT 0,\n"
    "  is_done INTEGER NOT NULL DEFAULT 0,\n"
    "  organization_id TEXT,\n"
    "  created_at INTEGER,\n"
    "  updated_at INTEGER,\n"
    "  synced INTEGER NOT NULL DEFAULT 0\n"
    ")";

// Steps removed on this device whose removal has not reached the backend yet.
const char* const kLocalJobTaskRemovalsDeclaration =
    "CREATE TABLE IF NOT EXISTS local_job_task_removals (\n"
    "  task_id TEXT PRIMARY KEY,\n"
    "  local_job_id TEXT,\n"
    "  organization_id TEXT,\n"
    "  removed_at INTEGER NOT NULL\n"
    ")";

namespace {

// One column to add: the declaration is pasted after the column name, so it holds the type and any
// constraint.
struct ColumnStep {
  const char* table;
  const char* column;
  const char* declaration;
};

// Table names below come from this file only; PRAGMA takes no bound table name.
base::Future<sqlite::Rows> tableInfo(sqlite::Executor& db, const std::string& table) {
  // A table that does not exist gives no rows and no error, so callers read an empty result as "no
  // such table".
  return db.rawQuery("PRAGMA table_info(" + table + ")");
}

// SQLite adds a NOT NULL column only with a default that is not null, since existing rows need a
// value. A NOT NULL entry in any of these lists therefore carries a DEFAULT.
const std::vector<ColumnStep> kFirstColumnSteps = {
    {"local_clients", "deleted_at", "TEXT"},
    {"local_parts", "synced", "INTEGER NOT NULL DEFAULT 0"},
    {"local_parts", "status", "TEXT"},
};

const std::vector<ColumnStep> kSecondColumnSteps = {
    {"local_jobs", "access_notes", "TEXT"},
    {"local_jobs", "dispatcher_notes", "TEXT"},
    {"local_jobs", "organization_id", "TEXT"},
    {"local_clients", "organization_id", "TEXT"},
    {"local_parts", "organization_id", "TEXT"},
    {"local_parts", "image_url", "TEXT"},
    {"local_parts", "sourcing", "TEXT DEFAULT 'buy'"},
};

// Starts with a column of local_job_tasks, so the list must run after that table is created;
// otherwise the step is passed over.
const std::vector<ColumnStep> kThirdColumnSteps = {
    {"local_job_tasks", "notes", "TEXT"},
    {"local_jobs", "homeowner_verification", "INTEGER NOT NULL DEFAULT 0"},
    {"local_clients", "preferred_contact_method", "TEXT NOT NULL DEFAULT 'any'"},
    {"local_clients", "qbo_customer_id", "TEXT"},
    {"local_jobs", "is_invoiced", "INTEGER NOT NULL DEFAULT 0"},
    {"local_jobs", "client_vehicle_id", "INTEGER"},
    {"local_jobs", "organization_location_id", "INTEGER"},
    {"local_jobs", "house_id", "TEXT"},
    {"local_jobs", "phase_id", "TEXT"},
    {"local_jobs", "house_name", "TEXT"},
    {"local_jobs", "scheduled_end_date", "INTEGER"},
};

// Adds assigned_resources, which the pending mark reads, so this list has to run before that step.
const std::vector<ColumnStep> kFourthColumnSteps = {
    {"local_job_sessions", "user_id", "TEXT"},
    {"local_clients", "marketing_email_opt_out", "INTEGER"},
    {"local_jobs", "assigned_resources", "TEXT"},
    {"local_jobs", "special_tools", "TEXT"},
    {"local_jobs", "client_location_id", "INTEGER"},
    {"local_jobs", "service_location_name", "TEXT"},
    {"local_jobs", "service_street", "TEXT"},
    {"local_jobs", "service_unit", "TEXT"},
    {"local_jobs", "service_city", "TEXT"},
    {"local_jobs", "service_state", "TEXT"},
    {"local_jobs", "service_zip", "TEXT"},
    {"local_jobs", "service_location_note", "TEXT"},
    {"local_jobs", "service_location_temporary", "INTEGER NOT NULL DEFAULT 0"},
    {"local_jobs", "service_latitude", "REAL"},
    {"local_jobs", "service_longitude", "REAL"},
    {"local_parts", "manufacturer", "TEXT"},
};

// The rebuild copies these columns by name, so they must exist before it starts.
const std::vector<ColumnStep> kLocalJobPartsExtraColumns = {
    {"local_job_parts", "supabase_job_id", "INTEGER"},
    {"local_job_parts", "part_number", "TEXT"},
    {"local_job_parts", "description", "TEXT"},
    {"local_job_parts", "updated_at", "INTEGER"},
};

// Client columns in which the text "null" stands for no value. A name the table lacks is skipped,
// so the list may be wider than an old table.
const char* const kLiteralNullClientColumns[] = {
    "client_type", "first_name", "last_name", "company_name", "street",
    "unit",        "city",       "state",     "zip",          "phone",
    "email",       "image_url",  "notes",     "industry_type"};

// Compares names exactly, upper and lower case included.
bool hasColumn(const sqlite::Rows& info, const std::string& column) {
  for (const auto& row : info) {
    const auto& name = row["name"];
    if (name.isText() && name.textView() == column) return true;
  }
  return false;
}

// The pointer reaches into info and holds only as long as those rows do.
const sqlite::Row* columnInfo(const sqlite::Rows& info, const std::string& column) {
  for (const auto& row : info) {
    const auto& name = row["name"];
    if (name.isText() && name.textView() == column) return &row;
  }
  return nullptr;
}

// The strings are taken by value so that the coroutine has its own copies while it waits on the
// database.
base::Future<void> addColumnIfMissing(sqlite::Executor& db, std::string table, std::string column,
                                      std::string declaration) {
  auto info = co_await tableInfo(db, table);
  // A missing table is left alone, not created, and a column already there ends the step, which
  // makes repeated runs harmless.
  if (info.empty() || hasColumn(info, column)) co_return;
  co_await db.execute("ALTER TABLE " + table + " ADD COLUMN " + column + " " + declaration);
}

base::Future<void> addColumns(sqlite::Executor& db, const std::vector<ColumnStep>& steps) {
  // Waits for each step before the next; a failing one throws and the rest of the list is not run.
  for (const auto& s : steps) co_await addColumnIfMissing(db, s.table, s.column, s.declaration);
}

// The job key is the first filled one of local_job_id and job_id: '' and 'J1' give 'J1'. Rows with
// neither are not copied, nor are rows that break a constraint of the new table, because of OR
// IGNORE. Row ids are kept.
const char* const kCopyIntoV2 =
    "INSERT OR IGNORE INTO local_job_parts_v2 (\n"
    "      id, job_part_id, local_job_id, job_id, supabase_job_id, part_id,\n"
    "      part_number, description, quantity, price_at_time, notes,\n"
    "      created_at, updated_at, synced\n"
    "    )\n"
    "    SELECT\n"
    "      id,\n"
    "      job_part_id,\n"
    "      COALESCE(NULLIF(local_job_id, ''), job_id, ''),\n"
    "      COALESCE(job_id, local_job_id),\n"
    "      supabase_job_id,\n"
    "      part_id,\n"
    "      part_number,\n"
    "      description,\n"
    "      quantity,\n"
    "      price_at_time,\n"
    "      notes,\n"
    "      created_at,\n"
    "      updated_at,\n"
    "      synced\n"
    "    FROM local_job_parts\n"
    "    WHERE COALESCE(NULLIF(local_job_id, ''), job_id, '') != ''\n"
    "  ";

// Copies the rows into a new table and gives it the old name, because SQLite cannot lift NOT NULL
// from a column in place. The caller's transaction makes this one change: a failure part way
// brings the old table back.
base::Future<void> rebuildLocalJobParts(sqlite::Transaction& t) {
  // A table of this name left from before would keep its old shape under IF NOT EXISTS and mix its
  // rows into the copy.
  co_await t.execute("DROP TABLE IF EXISTS local_job_parts_v2");
  std::string create = kLocalJobPartsDeclaration;
  create.replace(create.find("local_job_parts"), std::string("local_job_parts").size(),
                 "local_job_parts_v2");
  co_await t.execute(create);
  co_await t.execute(kCopyIntoV2);
  // The old name must be free before the rename, and the rows must be copied before this drop.
  co_await t.execute("DROP TABLE IF EXISTS local_job_parts");
  co_await t.execute("ALTER TABLE local_job_parts_v2 RENAME TO local_job_parts");
  // The old table's indexes went with it, so the job index is made again.
  co_await t.execute(
      "CREATE INDEX IF NOT EXISTS idx_local_job_parts_job ON local_job_parts(local_job_id)");
}

// Older versions keyed materials by a NOT NULL job_id alone.
base::Future<void> upgradeLocalJobPartsTable(sqlite::Database& db) {
  auto info = co_await tableInfo(db, "local_job_parts");
  if (info.empty()) co_return;
  // info shows the table as it was before any change here; the checks below keep using it, which
  // works because each asks about a different column.
  if (!hasColumn(info, "local_job_id")) {
    // Added without NOT NULL, since existing rows have no value yet; the update below fills them
    // from job_id.
    co_await db.execute("ALTER TABLE local_job_parts ADD COLUMN local_job_id TEXT");
    if (hasColumn(info, "job_id"))
      co_await db.execute(
          "UPDATE local_job_parts SET local_job_id = job_id WHERE local_job_id IS NULL");
  }
  for (const auto& s : kLocalJobPartsExtraColumns)
    if (!hasColumn(info, s.column))
      co_await db.execute(std::string("ALTER TABLE local_job_parts ADD COLUMN ") + s.column + " " +
                          s.declaration);
  // Read again after the columns were added, and kept in a variable because jobId points into it.
  auto again = co_await tableInfo(db, "local_job_parts");
  const sqlite::Row* jobId = columnInfo(again, "job_id");
  // notnull is 1 for a column declared NOT NULL. Such a table would refuse a material without
  // job_id, so it is rebuilt; otherwise the added columns are enough.
  if (jobId && (*jobId)["notnull"] == sqlite::Value(1))
    co_await db.transaction([](sqlite::Transaction& t) { return rebuildLocalJobParts(t); });
}

base::Future<void> upgradeOrEnsureLocalJobParts(sqlite::Database& db) {
  // The exception is stored and handled after the block, because C++ does not allow co_await
  // inside a catch handler.
  std::exception_ptr failure;
  try {
    co_await upgradeLocalJobPartsTable(db);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    base::debugConsole("local_job_parts upgrade: " + base::describeError(failure) + "\n");
    // A failed upgrade is logged and the migrations go on. This creates the table only if it is
    // missing; an existing one stays as the upgrade left it.
    co_await db.execute(kLocalJobPartsDeclaration);
  }
}

// Millisecond dates of older rows become microseconds; only rows still in milliseconds are read.
base::Future<void> normalizeJobScheduledDatesToMicros(sqlite::Executor& db) {
  // The bound of 10^14 tells the units apart: 1'773'100'800'000 is read and becomes
  // 1'773'100'800'000'000, which lies outside the range on the next run. Dates stored as text or
  // null are left out by typeof.
  auto rows = co_await db.rawQuery(
      "SELECT id, scheduled_date FROM local_jobs\n"
      "WHERE typeof(scheduled_date) = 'integer'\n"
      "  AND scheduled_date > -100000000000000 AND scheduled_date < 100000000000000");
  for (const auto& row : rows) {
    const auto& id = row["id"];
    // A null id could not be matched by "id = ?", so the row is skipped.
    if (id.isNull()) continue;
    co_await db.rawUpdate("UPDATE local_jobs SET scheduled_date = ? WHERE id = ?",
                          sqlite::Args{row["scheduled_date"].asInteger() * 1000, id});
  }
}

// A job's resource list changed on this device and not yet sent. Rows from before the mark with a
// list on an unsynced job count as unsent, so that list still reaches the backend once.
base::Future<void> addAssignedResourcesPendingMark(sqlite::Executor& db) {
  // Read before the column is added. Finding the mark there ends the step, so older rows are
  // marked only in the run that adds it.
  auto info = co_await tableInfo(db, "local_jobs");
  if (info.empty() || hasColumn(info, "assigned_resources_pending")) co_return;
  co_await db.execute(
      "ALTER TABLE local_jobs ADD COLUMN assigned_resources_pending INTEGER NOT NULL DEFAULT 0");
  // The update names both columns and would fail if either were missing.
  if (hasColumn(info, "assigned_resources") && hasColumn(info, "synced"))
    co_await db.execute(
        "UPDATE local_jobs SET assigned_resources_pending = 1 "
        "WHERE assigned_resources IS NOT NULL AND synced = 0");
}

}  // namespace

// Turns the four-letter text "null" into a real null, column by column. Only that exact lower-case
// text matches, so a client called "Null" keeps the name. The column names come from the list
// above; the value is bound.
base::Future<void> repairLiteralNullClientFields(sqlite::Executor& db) {
  auto info = co_await tableInfo(db, "local_clients");
  if (info.empty()) co_return;
  for (const char* column : kLiteralNullClientColumns) {
    if (!hasColumn(info, column)) continue;
    co_await db.rawUpdate(
        std::string("UPDATE local_clients SET ") + column + " = NULL WHERE " + column + " = ?",
        sqlite::Args{"null"});
  }
}

namespace {

// Job map: a count of every change to the local jobs and clients, kept by triggers, so that a
// loaded day's pins are reused only while nothing they were made from has changed.
base::Future<void> installMapChangeCounter(sqlite::Database& db) {
  co_await db.execute(
      "CREATE TABLE IF NOT EXISTS local_change_counter (\n"
      "  name TEXT PRIMARY KEY,\n"
      "  changes INTEGER NOT NULL DEFAULT 0\n"
      ")");
  for (const char* table : {"local_jobs", "local_clients"}) {
    // A trigger cannot be created on a missing table, so that table gets neither a counter row nor
    // triggers.
    if ((co_await tableInfo(db, table)).empty()) continue;
    const std::string name = table;
    // The row must exist because the triggers only update it. OR IGNORE keeps a count already
    // reached.
    co_await db.execute("INSERT OR IGNORE INTO local_change_counter (name, changes) VALUES (?, 0)",
                        {name});
    const std::pair<const char*, const char*> events[] = {
        {"INSERT", "insert"}, {"UPDATE", "update"}, {"DELETE", "delete"}};
    // Gives names such as local_jobs_count_insert. SQLite triggers fire once per row, so an update
    // of three jobs adds 3 to the count.
    for (const auto& [event, suffix] : events) {
      // Names come from this program only; triggers take no bound names.
      co_await db.execute("CREATE TRIGGER IF NOT EXISTS " + name + "_count_" + suffix + " AFTER " +
                          event + " ON " + name +
                          " BEGIN UPDATE local_change_counter SET changes = changes + 1 "
                          "WHERE name = '" + name + "'; END");
    }
  }
}

}  // namespace

// The one entry point. A step that throws ends the run with the earlier steps kept; the next run
// passes over what is already done.
base::Future<void> applySqliteSchemaMigrations(sqlite::Database& db) {
  co_await addColumns(db, kFirstColumnSteps);
  // On a new database this creates the present form at once, and the upgrade below then finds
  // nothing to change.
  co_await db.execute(kLocalJobPartsDeclaration);
  co_await upgradeOrEnsureLocalJobParts(db);
  // Has to follow the upgrade: an older table gets its local_job_id column only there.
  co_await db.execute(
      "CREATE INDEX IF NOT EXISTS idx_local_job_parts_job ON local_job_parts(local_job_id)");
  co_await db.execute(kDeletedJobPartsDeclaration);
  co_await addColumns(db, kSecondColumnSteps);
  // Reads local_jobs without first looking whether it exists, so that table must be there by now.
  co_await normalizeJobScheduledDatesToMicros(db);
  co_await db.execute(kLocalJobTasksDeclaration);
  co_await db.execute(
      "CREATE INDEX IF NOT EXISTS idx_local_job_tasks_job ON local_job_tasks(local_job_id)");
  co_await db.execute(kLocalJobTaskRemovalsDeclaration);
  co_await addColumns(db, kThirdColumnSteps);
  co_await repairLiteralNullClientFields(db);
  co_await addColumns(db, kFourthColumnSteps);
  // Comes after the lists that add assigned_resources, because it decides from that column which
  // jobs to mark.
  co_await addAssignedResourcesPendingMark(db);
  // A job page pushes its sessions every 15 seconds; the few unsynced rows are found without
  // reading every session of the organization.
  if (!(co_await tableInfo(db, "local_job_sessions")).empty())
    co_await db.execute(
        "CREATE INDEX IF NOT EXISTS idx_local_job_sessions_unsynced "
        "ON local_job_sessions(synced) WHERE synced = 0");
  // Jobs name their client by its text key or by its local row id; the job reads join on both
  // forms, and without these each job would read every client.
  if (!(co_await tableInfo(db, "local_clients")).empty()) {
    // SQLite uses an index on an expression only when the query contains the same expression, so
    // the joins must write the key exactly in this form.
    co_await db.execute(
        "CREATE INDEX IF NOT EXISTS idx_local_clients_key "
        "ON local_clients(TRIM(IFNULL(client_id, '')))");
    // Lets a text key be compared with the integer row id; the join has to use the same CAST.
    co_await db.execute(
        "CREATE INDEX IF NOT EXISTS idx_local_clients_id_text ON local_clients(CAST(id AS TEXT))");
  }
  co_await SyncShadow::install(db);
  // Comes last, so on the run that first installs the triggers, the data fixes above are not
  // counted as changes.
  co_await installMapChangeCounter(db);
}

}  // namespace app
