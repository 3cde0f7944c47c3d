// What the backend last confirmed of each mirrored local row, so that edits made on this device
// survive pulls and pushes send only what changed here.
//
// Per row (table and key) the shadow holds the values of the mirrored columns as the backend
// holds them as far as this device knows: written after a push lands (the values sent) and after
// a pull (the values received). A column whose local value differs from its shadow is a local edit
// not yet confirmed. One shadow table serves every mirrored table; each caller describes its table
// with a MirroredTable.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/future.h"
#include "platform/sqlite/database.h"

namespace app {

// The columns of a job's service place; they are pushed and kept together as one value.
inline constexpr const char* kJobServicePlaceColumns[] = {
    "client_location_id", "service_location_name", "service_street",   "service_unit",
    "service_city",       "service_state",         "service_zip",      "service_location_note",
    "service_latitude",   "service_longitude",     "service_location_temporary"};

struct MirroredTable {
  std::string table;      // the local table
  std::string keyColumn;  // its business key, the same on every device
  // The mirrored columns: those pushes send and pulls write (not the key, `synced`, `id` or
  // `updated_at`).
  std::vector<std::string> columns;
  // Text columns a blank value from the backend never erases when the local one has text.
  std::set<std::string> protectedNotes;
};

using Snapshot = std::map<std::string, sqlite::Value>;

// local_jobs, local_clients, local_parts, local_job_sessions and local_job_parts as the sync
// mirrors them.
const MirroredTable& localJobsMirror();
const MirroredTable& localClientsMirror();
const MirroredTable& localPartsMirror();
const MirroredTable& localJobSessionsMirror();
const MirroredTable& localJobPartsMirror();
// Checklist steps, keyed by their task id.
const MirroredTable& localJobTasksMirror();
// Every mirrored local table.
const std::vector<const MirroredTable*>& mirroredTables();

// Equal as stored values: numbers by value (1 and 1.0), text against a number by its text form.
bool sameStoredValue(const sqlite::Value& a, const sqlite::Value& b);
// Whether writing these values into the local row would change any of them: a pull that reads a
// row again as it already lies here changes nothing.
bool changesRow(const sqlite::Row& local, const sqlite::ColumnValues& written);

// The mirror's columns of a local row.
Snapshot snapshotOf(const MirroredTable& mirror, const sqlite::Row& row);

// "synced" read as the local writers store it: 0 (or false) is unsynced, anything else synced.
bool isUnsyncedRow(const sqlite::Row& row);

struct PullDecision {
  sqlite::ColumnValues update;   // what to write into the local row (may be empty)
  bool keepsLocalEdits = false;  // the row stays unsynced
  std::vector<std::string> keptColumns;
  Snapshot confirm;  // the backend's values of the mirrored columns, for confirm()
};

// The shadow of a row is taken by a trigger when any writer marks a synced row unsynced (the
// values before that edit, which the backend holds). A synced row is its own shadow, so pulls
// into synced rows write no shadow at all.
class SyncShadow {
 public:
  static base::Future<void> ensureTable(sqlite::Executor& db);
  // The shadow table and the trigger of each mirrored table (columns the table lacks are left
  // out). Run by the local schema migrations.
  static base::Future<void> install(sqlite::Executor& db);
  static base::Future<void> installFor(sqlite::Executor& db, const MirroredTable& mirror);

  static base::Future<std::optional<Snapshot>> confirmed(sqlite::Executor& db,
                                                         const MirroredTable& mirror,
                                                         const std::string& key);
  // Columns edited here since the backend last confirmed the row. Without a shadow every filled
  // column of an unsynced row counts as edited, and none of a synced one.
  static std::set<std::string> changedColumns(const MirroredTable& mirror, const sqlite::Row& local,
                                              const std::optional<Snapshot>& confirmed);

  // Records that the backend now holds these values (merged into what it held before).
  static base::Future<void> confirm(sqlite::Executor& db, const MirroredTable& mirror,
                                    const std::string& key, const Snapshot& values);
  static base::Future<void> forget(sqlite::Executor& db, const MirroredTable& mirror,
                                   const std::string& key);
  // The same, run now on the database thread (inside a unit of work given the connection).
  static std::optional<Snapshot> confirmed(sqlite::Connection& c, const MirroredTable& mirror,
                                           const std::string& key);
  static void confirm(sqlite::Connection& c, const MirroredTable& mirror, const std::string& key,
                      const Snapshot& values);
  static void forget(sqlite::Connection& c, const MirroredTable& mirror, const std::string& key);

  // After a push landed with `sent`: confirms it and, in one transaction with the check, marks
  // the row synced only when it still holds exactly what the backend now has (its shadow is then
  // dropped). `where` selects the row (with its arguments). Gives whether the row is synced now.
  static base::Future<bool> settlePush(sqlite::Database& db, const MirroredTable& mirror,
                                       const std::string& key, const Snapshot& sent,
                                       const std::string& where, const sqlite::Args& whereArgs);

  // How a pulled row (converted to local values) lands on an existing local row: columns edited
  // here and not yet confirmed stay; the rest take the backend's values; a blank backend note
  // never erases local text. Write the update, then confirm the decision's `confirm`.
  static PullDecision mergePull(const MirroredTable& mirror, const sqlite::Row& local,
                                const std::optional<Snapshot>& confirmed, const Snapshot& remote);
};

}  // namespace app
