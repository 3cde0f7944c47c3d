/*
 * Remembers, per row and column, the value the backend last confirmed, so that local edits can be
 * told from values that are merely old. A trigger on each mirrored table saves a row's old values
 * at the moment its synced flag drops to 0. After a push, settlePush records what was sent and
 * marks the row synced once nothing differs any more. For a pull, mergePull weighs local,
 * confirmed and remote values and returns a decision without writing anything itself. The triggers
 * must be installed before an edit for its old values to be kept.
 */
#include "app/backend/sqlite/sync_shadow.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace app {

namespace {

// One row per column keeps every value in its own SQLite type.
const char* const kCreate =
    "CREATE TABLE IF NOT EXISTS sync_shadow (\n"
    "  table_name TEXT NOT NULL,\n"
    "  row_key TEXT NOT NULL,\n"
    "  column_name TEXT NOT NULL,\n"
    "  value,\n"
    "  PRIMARY KEY (table_name, row_key, column_name)\n"
    ")";

// Integers and reals meet as doubles, so 3 and 3.0 compare equal. Text gives nullopt here and is
// parsed separately.
std::optional<double> numberOf(const sqlite::Value& v) {
  if (v.isInteger()) return static_cast<double>(v.asInteger());
  if (v.isReal()) return v.asReal();
  return std::nullopt;
}

std::optional<double> parseNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  double d = std::strtod(text.c_str(), &end);
  // strtod stops at the first character that does not fit; anything left over, as in "12abc",
  // makes the text no number.
  if (end != text.c_str() + text.size()) return std::nullopt;
  return d;
}

std::string textOf(const sqlite::Value& v) {
  return v.isText() ? v.asText() : std::string();
}

// Null, empty text and white space are blank; a number, even 0, is not. The cast to unsigned char
// is needed because isspace is undefined for negative values.
bool blankText(const sqlite::Value& v) {
  if (v.isNull()) return true;
  if (!v.isText()) return false;
  for (char c : v.asText())
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

// The mirrors are function statics and live until the process ends, which the functions below that
// capture a mirror by reference rely on. The column names are used both for the local table and as
// keys of the remote values.
const MirroredTable& localJobsMirror() {
  static const MirroredTable mirror = [] {
    MirroredTable s;
    s.table = "local_jobs";
    s.keyColumn = "job_Id";
    s.columns = {"client_id",
                 "title",
                 "description",
                 "status",
                 "job_type",
                 "scheduled_date",
                 "estimated_hours",
                 "access_notes",
                 "dispatcher_notes",
                 "notes",
                 "special_tools",
                 "homeowner_verification",
                 "is_invoiced",
                 "client_vehicle_id",
                 "organization_location_id",
                 "house_id",
                 "phase_id",
                 "house_name",
                 "scheduled_end_date"};
    for (const char* c : kJobServicePlaceColumns) s.columns.push_back(c);
    // For these columns mergePull does not let a blank remote value replace a local note that
    // holds text.
    s.protectedNotes = {"access_notes", "dispatcher_notes", "notes", "special_tools"};
    return s;
  }();
  return mirror;
}

const MirroredTable& localClientsMirror() {
  // The fields are, in order: table, key column, mirrored columns, and the columns protected from
  // a blank.
  static const MirroredTable mirror{
      "local_clients",
      "client_id",
      {"client_type", "company_name", "first_name", "last_name", "street", "unit", "city", "state",
       "zip", "phone", "email", "image_url", "notes", "industry_type", "preferred_contact_method",
       "qbo_customer_id", "deleted_at", "marketing_email_opt_out"},
      {"notes"}};
  return mirror;
}

const MirroredTable& localPartsMirror() {
  static const MirroredTable mirror{
      "local_parts",
      "part_id",
      {"part_number", "mfg_part_number", "description", "quantity", "unit", "cost", "price",
       "safety_stock", "barcode", "notes", "part_type", "file_path", "website_url", "image_url",
       "status", "sourcing", "manufacturer"},
      {"notes"}};
  return mirror;
}

const MirroredTable& localJobSessionsMirror() {
  static const MirroredTable mirror{
      "local_job_sessions",
      "session_id",
      {"job_id", "technician_id", "start_time", "end_time", "duration", "notes"},
      {"notes"}};
  return mirror;
}

// A cleared material note is meant: none of its columns is protected from a blank.
const MirroredTable& localJobPartsMirror() {
  static const MirroredTable mirror{
      "local_job_parts",
      "job_part_id",
      {"local_job_id", "part_id", "quantity", "price_at_time", "notes"},
      {}};
  return mirror;
}

// As with the job parts, the protected set is empty, so a note cleared on the backend is cleared
// here too.
const MirroredTable& localJobTasksMirror() {
  static const MirroredTable mirror{"local_job_tasks",
                                    "task_id",
                                    {"local_job_id", "title", "sort_order", "is_done", "notes"},
                                    {}};
  return mirror;
}

// install walks this list; a mirror missing from it would get no trigger there, and the old values
// of its rows would not be kept.
const std::vector<const MirroredTable*>& mirroredTables() {
  static const std::vector<const MirroredTable*> all = {
      &localJobsMirror(), &localClientsMirror(), &localPartsMirror(), &localJobSessionsMirror(),
      &localJobPartsMirror(), &localJobTasksMirror()};
  return all;
}

// Compares by meaning, since the same value may be stored in different kinds: 3 equals 3.0 and the
// text "3.0". Two texts are compared exactly, so "3" and "3.0" differ. Null equals only null, not
// empty text or 0.
bool sameStoredValue(const sqlite::Value& a, const sqlite::Value& b) {
  if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
  auto na = numberOf(a), nb = numberOf(b);
  if (na && nb) return *na == *nb;
  if (na && b.isText()) return parseNumber(b.asText()) == na;
  if (nb && a.isText()) return parseNumber(a.asText()) == nb;
  return a == b;
}

// True as soon as one written value differs or its column is absent from the row; an empty write
// changes nothing.
bool changesRow(const sqlite::Row& local, const sqlite::ColumnValues& written) {
  for (const auto& [column, value] : written) {
    const sqlite::Value* here = local.find(column);
    if (!here || !sameStoredValue(*here, value)) return true;
  }
  return false;
}

// Columns the row does not carry are left out instead of being set to null, so a row read with
// fewer columns says nothing about the others.
Snapshot snapshotOf(const MirroredTable& mirror, const sqlite::Row& row) {
  Snapshot out;
  for (const auto& c : mirror.columns)
    if (row.contains(c)) out[c] = row[c];
  return out;
}

// Only a numeric zero means unsynced; a row whose flag is null or text counts as synced.
bool isUnsyncedRow(const sqlite::Row& row) {
  const auto& v = row["synced"];
  if (v.isInteger()) return v.asInteger() == 0;
  if (v.isReal()) return static_cast<std::int64_t>(v.asReal()) == 0;
  return false;
}

base::Future<void> SyncShadow::ensureTable(sqlite::Executor& db) {
  return db.execute(kCreate);
}

base::Future<void> SyncShadow::install(sqlite::Executor& db) {
  for (const MirroredTable* mirror : mirroredTables()) co_await installFor(db, *mirror);
}

// Builds the trigger text this table should have now, compares it with the one in the schema, and
// replaces the trigger only when they differ. Adding a column to a mirror or to the table
// therefore renews the trigger at the next install.
base::Future<void> SyncShadow::installFor(sqlite::Executor& db, const MirroredTable& mirror) {
  co_await ensureTable(db);
  // Table and column names come from this program only; PRAGMA and triggers take no bound names.
  auto info = co_await db.rawQuery("PRAGMA table_info(" + mirror.table + ")");
  std::set<std::string> present;
  for (const auto& r : info) present.insert(r["name"].asText());
  const std::string trigger = "sync_shadow_" + mirror.table;
  std::string values;
  // Without the key column or the flag no trigger can work: values stays empty, and a trigger left
  // from before is dropped below.
  if (present.count(mirror.keyColumn) && present.count("synced")) {
    for (const auto& c : mirror.columns) {
      // A trigger that names a column the table lacks would make updates of synced fail.
      if (!present.count(c)) continue;
      // For the column cost of local_parts this adds ('local_parts', OLD.part_id, 'cost',
      // OLD.cost).
      values += std::string(values.empty() ? "" : ", ") + "('" + mirror.table + "', OLD." +
                mirror.keyColumn + ", '" + c + "', OLD." + c + ")";
    }
  }
  // Fires only on the step from synced to unsynced. A second edit finds synced already 0 and
  // leaves the saved values alone; otherwise the first edit would pass for confirmed. OLD holds
  // the row before the running statement, so an edit must clear synced in the same UPDATE that
  // changes the values, or earlier.
  const std::string wanted =
      values.empty() ? ""
                     : "CREATE TRIGGER " + trigger + " BEFORE UPDATE OF synced ON " + mirror.table +
                           " WHEN OLD.synced <> 0 AND NEW.synced = 0 AND OLD." + mirror.keyColumn +
                           " IS NOT NULL BEGIN INSERT OR REPLACE INTO sync_shadow (table_name, "
                           "row_key, column_name, value) VALUES " +
                           values + "; END";
  // SQLite keeps the text of the CREATE statement in its schema table, so comparing it shows
  // whether the column list has changed.
  auto existing = co_await db.rawQuery(
      "SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?", {trigger});
  const std::string have = existing.empty() ? "" : textOf(existing.front()["sql"]);
  // Unchanged: leave the schema as it is, so a second open changes nothing.
  if (have == wanted) co_return;
  // CREATE TRIGGER fails when the name is taken, so the old one goes first. With no wanted text
  // this is the whole job.
  co_await db.execute("DROP TRIGGER IF EXISTS " + trigger);
  if (!wanted.empty()) co_await db.execute(wanted);
}

base::Future<std::optional<Snapshot>> SyncShadow::confirmed(sqlite::Executor& db,
                                                            const MirroredTable& mirror,
                                                            const std::string& key) {
  // The key is copied because the work may run after this call has returned; the mirror is only
  // referenced and has to outlive the future.
  return db.run([&mirror, key](sqlite::Connection& c) { return confirmed(c, mirror, key); });
}

std::optional<Snapshot> SyncShadow::confirmed(sqlite::Connection& c, const MirroredTable& mirror,
                                              const std::string& key) {
  auto rows =
      c.rawQuery("SELECT column_name, value FROM sync_shadow WHERE table_name = ? AND row_key = ?",
                 {mirror.table, key});
  // No saved column at all means "never confirmed", which changedColumns treats differently from a
  // snapshot that lacks a single column.
  if (rows.empty()) return std::nullopt;
  Snapshot out;
  for (const auto& r : rows) out[r["column_name"].asText()] = r["value"];
  return out;
}

// Lists the mirrored columns whose local value is this device's own. With a confirmed title "A", a
// local "B" counts and so does a title cleared to null, because clearing is an edit as well.
// Without a snapshot only the filled columns of an unsynced row count, and a synced row gives an
// empty set.
std::set<std::string> SyncShadow::changedColumns(const MirroredTable& mirror,
                                                 const sqlite::Row& local,
                                                 const std::optional<Snapshot>& confirmed) {
  std::set<std::string> out;
  const bool unsynced = isUnsyncedRow(local);
  for (const auto& c : mirror.columns) {
    if (!local.contains(c)) continue;
    if (!confirmed) {
      // A row the backend never confirmed: what it holds is this device's; its empty columns
      // were never typed and must not clear another device's values.
      if (unsynced && !local[c].isNull()) out.insert(c);
      continue;
    }
    auto it = confirmed->find(c);
    // A column the backend never confirmed is this device's as long as it holds something.
    if (it == confirmed->end() ? !local[c].isNull() : !sameStoredValue(local[c], it->second))
      out.insert(c);
  }
  return out;
}

base::Future<void> SyncShadow::confirm(sqlite::Executor& db, const MirroredTable& mirror,
                                       const std::string& key, const Snapshot& values) {
  if (values.empty()) return base::readyFuture();
  return db.run([&mirror, key, values](sqlite::Connection& c) { confirm(c, mirror, key, values); });
}

// Writes all columns in one statement, four bound values for each. Only the columns named in
// values are replaced; what was confirmed earlier for other columns stays.
void SyncShadow::confirm(sqlite::Connection& c, const MirroredTable& mirror, const std::string& key,
                         const Snapshot& values) {
  // With no values the statement would end after VALUES, which is not valid SQL.
  if (values.empty()) return;
  std::string sql =
      "INSERT OR REPLACE INTO sync_shadow (table_name, row_key, column_name, value) VALUES ";
  sqlite::Args args;
  for (const auto& [column, value] : values) {
    sql += args.empty() ? "(?, ?, ?, ?)" : ", (?, ?, ?, ?)";
    args.insert(args.end(), {mirror.table, key, column, value});
  }
  c.rawInsert(sql, args);
}

base::Future<void> SyncShadow::forget(sqlite::Executor& db, const MirroredTable& mirror,
                                      const std::string& key) {
  return db.run([&mirror, key](sqlite::Connection& c) { forget(c, mirror, key); });
}

void SyncShadow::forget(sqlite::Connection& c, const MirroredTable& mirror,
                        const std::string& key) {
  c.rawDelete("DELETE FROM sync_shadow WHERE table_name = ? AND row_key = ?", {mirror.table, key});
}

// Returns true when the row is synced afterwards, and false when it is gone or still has something
// to push. If title "A" was sent and the user typed "B" meanwhile, "A" becomes the confirmed
// value, the row stays unsynced, and title counts as changed for the next push. The arguments are
// references used across suspensions, so the caller must keep them alive until the future
// completes.
base::Future<bool> SyncShadow::settlePush(sqlite::Database& db, const MirroredTable& mirror,
                                          const std::string& key, const Snapshot& sent,
                                          const std::string& where, const sqlite::Args& whereArgs) {
  co_return co_await db.transaction([&](sqlite::Transaction& t) -> base::Future<bool> {
    // This comes before the comparison, so the row is measured against what the backend has just
    // received rather than the values before the edit.
    co_await confirm(t, mirror, key, sent);
    auto rows = co_await t.rawQuery(
        "SELECT * FROM " + mirror.table + " WHERE " + where + " LIMIT 1", whereArgs);
    if (rows.empty()) co_return false;
    const sqlite::Row& row = rows.front();
    if (!isUnsyncedRow(row)) co_return true;
    auto shadow = co_await confirmed(t, mirror, key);
    // An edit made while the push was on its way, or a column the backend did not take, keeps
    // the row for the next push.
    if (!changedColumns(mirror, row, shadow).empty()) co_return false;
    // Raising the flag does not fire the trigger, which needs the new value to be 0.
    co_await t.rawUpdate("UPDATE " + mirror.table + " SET synced = 1 WHERE " + where, whereArgs);
    // A synced row needs no saved values; the trigger stores fresh ones at its next edit.
    co_await forget(t, mirror, key);
    co_return true;
  });
}

// Suppose title "A" and status "open" were confirmed, the local title is now "B", and the remote
// row has "A" and "done". The title is kept for the next push, the status is updated to "done",
// and both remote values go into confirm.
PullDecision SyncShadow::mergePull(const MirroredTable& mirror, const sqlite::Row& local,
                                   const std::optional<Snapshot>& confirmed,
                                   const Snapshot& remote) {
  PullDecision d;
  const bool unsynced = isUnsyncedRow(local);
  // A synced row has no edits to defend, so remote values win there, apart from protected notes.
  const auto edited = unsynced ? changedColumns(mirror, local, confirmed) : std::set<std::string>{};
  auto isMirrored = [&](const std::string& c) {
    return std::find(mirror.columns.begin(), mirror.columns.end(), c) != mirror.columns.end();
  };
  // This loop has to finish before the next one, which needs the final keepsLocalEdits to decide
  // about updated_at.
  for (const auto& column : edited) {
    auto it = remote.find(column);
    // An edit the backend does not hold (or has no column for) waits for the next push.
    if (it == remote.end() || !sameStoredValue(local[column], it->second)) {
      d.keepsLocalEdits = true;
      d.keptColumns.push_back(column);
    }
  }
  for (const auto& [column, value] : remote) {
    // Recorded even for a column whose edit is kept, so that the edit is later compared with the
    // newest backend value.
    if (isMirrored(column)) d.confirm[column] = value;
    // Either the edit is kept, or the remote value already equals it; in both cases there is
    // nothing to write.
    if (edited.count(column)) continue;
    if (column == "updated_at" && d.keepsLocalEdits) continue;  // the edit's own time stays
    // A local note "Ring twice" survives a remote null or empty text, even on a synced row. A
    // remote note with text of its own still replaces it.
    if (mirror.protectedNotes.count(column) && local.contains(column) && blankText(value) &&
        !blankText(local[column])) {
      d.keptColumns.push_back(column);
      continue;
    }
    d.update.emplace_back(column, value);
  }
  // Every local edit now equals the backend's value: nothing waits for a push any more.
  if (unsynced && !d.keepsLocalEdits) d.update.emplace_back("synced", 1);
  return d;
}

}  // namespace app
