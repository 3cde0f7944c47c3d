/*
 * Opens the process's one local database and forwards the app's reads and writes to it. Opening
 * runs through a single shared flight: on first run a bundled base file is copied, migrated,
 * emptied of sample rows and moved into place; then the real file is opened, migrated and
 * repaired, and the handle is stored in the process state. Each operation fetches that handle and
 * passes it to a statement function, so initialize() has to finish first; until then operations
 * return failed futures. Path overrides live in the same state and must be set before opening to
 * have an effect.
 */
#include "app/backend/sqlite/sqlite_manager.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "app/backend/sqlite/local_jobs_upkeep.h"
#include "app/backend/sqlite/schema_migrations.h"
#include "base/async.h"
#include "base/debug_log.h"
#include "base/run_loop.h"

#ifndef BALTRUNE_BUILD_ASSET_ROOT
// Without a definition from the build, the asset path is relative to the working directory.
#define BALTRUNE_BUILD_ASSET_ROOT "."
#endif

namespace app {

namespace fs = std::filesystem;

namespace {

const char* const kDatabaseFile = "client_list.db";
const char* const kAssetRelative = "assets/sqlite_db_files/client_list.db";

// Tables whose sample rows the base database carries, emptied in this order on first run.
const char* const kDemoTables[] = {
    "local_job_parts",       "local_job_tasks", "local_job_intervals", "local_session_intervals",
    "local_job_sessions",    "local_jobs",      "local_clients",       "local_parts",
    "local_client_contacts", "local_invoices",  "local_payments"};

// Everything the manager keeps between calls. The open database and the flight that produced it
// belong together: resetForTesting() clears both, since a remembered success without a database
// would leave initialize() with nothing to do.
struct ProcessState {
  std::shared_ptr<sqlite::Database> database;
  base::SingleFlight<void> open{/*keepSuccess=*/true};
  std::optional<std::string> directoryOverride;
  std::optional<std::string> assetOverride;
  bool factoryReady = false;
};

// A function-local static is built on first use, so callers do not depend on the order in which
// static objects of different files are initialised.
ProcessState& state() {
  static ProcessState s;
  return s;
}

// Loads the whole asset into memory. Binary mode keeps the bytes as they are, which a database
// file needs.
std::string readAsset(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Base database asset not found: " + path);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("Could not read the base database asset " + path);
  return bytes;
}

// Writes the bytes to a fresh file beside the final one and flushes them to disk.
std::string writeTemporaryCopy(const std::string& finalPath, const std::string& bytes) {
  // mkstemp replaces the six X characters in this string, so from here on pattern is the real file
  // name. The file sits in the final directory because neither link nor rename works across file
  // systems.
  std::string pattern = finalPath + ".first-run-XXXXXX";
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "create " + pattern);
  std::size_t written = 0;
  while (written < bytes.size()) {
    // write may accept less than it was given. With 10000 bytes and a first result of 4096, the
    // next round starts at offset 4096 with 5904 bytes left. An interrupted call wrote nothing and
    // is simply repeated.
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved before the clean-up, because close and unlink may overwrite errno.
      int err = errno;
      ::close(fd);
      ::unlink(pattern.c_str());
      throw std::system_error(err, std::generic_category(), "write " + pattern);
    }
    written += static_cast<std::size_t>(n);
  }
  // The content has to reach the disk before publish() gives it the final name; otherwise a crash
  // could leave a database under that name with parts missing.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int err = errno;
    ::unlink(pattern.c_str());
    throw std::system_error(err, std::generic_category(), "flush " + pattern);
  }
  return pattern;
}

// Also removes the side files SQLite may keep next to a database. Results are ignored, since
// usually some of these files do not exist.
void removeDatabaseFiles(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((path + suffix).c_str());
}

// Puts the prepared copy in place unless another window got there first; either way the final
// file is complete.
void publish(const std::string& temporary, const std::string& finalPath) {
  // link refuses to replace an existing file, where rename would overwrite it. So the first
  // process to arrive wins, and a later one gets EEXIST and drops its own copy. Unlinking the
  // temporary name after a successful link leaves the data reachable through the final name.
  if (::link(temporary.c_str(), finalPath.c_str()) == 0 || errno == EEXIST) {
    ::unlink(temporary.c_str());
    return;
  }
  // Reached when link fails for another reason, for example on a file system without hard links.
  // If rename fails too, the exception lets prepareFirstRunCopy() remove the temporary files.
  if (::rename(temporary.c_str(), finalPath.c_str()) != 0)
    throw std::system_error(errno, std::generic_category(), "rename to " + finalPath);
}

// Called for the first-run copy alone. A database already in place never comes through here, which
// matters because every row of the listed tables goes.
base::Future<void> wipeBundledDemoRows(sqlite::Database& db) {
  for (const char* table : kDemoTables) {
    // The try block is inside the loop so that one failing table does not keep the following ones
    // from being emptied.
    try {
      co_await db.rawDelete(std::string("DELETE FROM ") + table);
    } catch (const std::exception&) {
      // A base database without this table has nothing to wipe.
    }
  }
}

// First run: the copy is migrated and emptied under a temporary name and only then takes the
// real name, so a run that fails halfway leaves no half-prepared database behind.
base::Future<void> prepareFirstRunCopy(std::string finalPath) {
  // An error here is not reported at this point: if the directory is really missing, creating the
  // temporary file fails next and names the path.
  std::error_code ignored;
  fs::create_directories(fs::path(finalPath).parent_path(), ignored);
  // The asset is read before the temporary file is created, so a missing asset throws with nothing
  // to clean up.
  const std::string temporary = writeTemporaryCopy(finalPath, readAsset(baseDatabaseAssetPath()));
  std::shared_ptr<sqlite::Database> copy;
  std::exception_ptr failure;
  try {
    sqlite::OpenOptions options;
    // The file was written just above, so opening must find it and not start an empty database in
    // its place.
    options.create = false;
    copy = sqlite::Database::open(temporary, options);
    co_await applySqliteSchemaMigrations(*copy);
    co_await wipeBundledDemoRows(*copy);
    // Must come before publish(), which moves the main file only. Closing the last connection lets
    // SQLite fold a write-ahead log back into that file; changes still in a side file under the
    // temporary name would be lost.
    copy->close();
    publish(temporary, finalPath);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // Closed before its files are deleted. If publish() was what failed, this is the second
    // close() on the same object, so close() has to accept that.
    if (copy) copy->close();
    removeDatabaseFiles(temporary);
    std::rethrow_exception(failure);
  }
}

base::Future<void> openAndMigrate() {
  // Lets the loop run once (the start-up screen paints its status) before the blocking open.
  co_await base::nextTurn();
  auto db = co_await initializeDatabaseFromDbFile();
  // Stored only after migration and repair have succeeded, so database() never hands out a
  // half-prepared one. If a step throws, the state keeps no database.
  state().database = db;
}

}  // namespace

// Does its work once. After a failure the flag stays false, so the next call tries again.
void ensureDesktopSqliteFactory() {
  auto& s = state();
  if (s.factoryReady) return;
  if (sqlite3_initialize() != SQLITE_OK) throw std::runtime_error("SQLite failed to start");
  s.factoryReady = true;
}

// The override is used as it stands; the other choices get a subdirectory appended. XDG_DATA_HOME
// comes before HOME, and an empty variable counts as unset. With only HOME=/home/u the parent is
// /home/u/.local/share; with neither it is .local/share under the working directory.
std::string defaultDatabasesDirectory() {
  if (state().directoryOverride) return *state().directoryOverride;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg) return (fs::path(xdg) / "baltrune").string();
  const char* home = std::getenv("HOME");
  return (fs::path(home && *home ? home : ".") / ".local" / "share" / "baltrune").string();
}

// The override names the file itself, while the environment variable and the build default name a
// root to which the relative asset path is added.
std::string baseDatabaseAssetPath() {
  if (state().assetOverride) return *state().assetOverride;
  const char* root = std::getenv("BALTRUNE_ASSET_DIR");
  return (fs::path(root && *root ? root : BALTRUNE_BUILD_ASSET_ROOT) / kAssetRelative).string();
}

base::Future<std::shared_ptr<sqlite::Database>> initializeDatabaseFromDbFile() {
  ensureDesktopSqliteFactory();
  const std::string path = (fs::path(defaultDatabasesDirectory()) / kDatabaseFile).string();
  // The existence of the file is the whole first-run test. Since the copy appears under this name
  // only when finished, a run that broke off is prepared afresh next time.
  if (!fs::exists(path)) co_await prepareFirstRunCopy(path);
  auto db = sqlite::Database::open(path);
  // Runs even right after a first-run copy: the file may have been put there by another process or
  // may date from an older release. Steps with nothing to do are skipped, so the repeat does
  // little.
  co_await applySqliteSchemaMigrations(*db);
  // Migrations may have added columns to local_jobs, so what was noted about them earlier is
  // dropped before the job repair and later statements run.
  LocalJobsColumns::clear();
  co_await repairNullJobScheduledDates(*db);
  co_return db;
}

SQLiteManager& SQLiteManager::instance() {
  static SQLiteManager manager;
  return manager;
}

// A start-up failure of SQLite is turned into a failed future, so callers handle errors in one
// place. It happens before the flight is entered and is therefore not part of its result.
base::Future<void> SQLiteManager::initialize() {
  try {
    ensureDesktopSqliteFactory();
  } catch (...) {
    return base::Future<void>::failed(std::current_exception());
  }
  return state().open.run([] { return openAndMigrate(); });
}

// Does not wait for a running open; it throws until openAndMigrate() has stored the handle.
std::shared_ptr<sqlite::Database> SQLiteManager::database() {
  if (!state().database)
    throw std::logic_error("SQLiteManager: the local database is not open yet");
  return state().database;
}

// Read when a path is worked out, so a change does not affect a database that is already open.
// Passing nullopt returns to the environment lookup.
void SQLiteManager::setDatabasesDirectoryOverride(std::optional<std::string> dir) {
  state().directoryOverride = std::move(dir);
}

void SQLiteManager::setBaseDatabaseAssetOverride(std::optional<std::string> path) {
  state().assetOverride = std::move(path);
}

// The database is closed explicitly because other holders of the shared pointer could keep it
// alive past reset(). Path overrides and the SQLite start-up flag are kept.
void SQLiteManager::resetForTesting() {
  auto& s = state();
  if (s.database) s.database->close();
  s.database.reset();
  s.open.reset();
  LocalJobsColumns::clear();
}

// Gives every operation the same behaviour before opening: the logic_error from database() comes
// back inside a future of the operation's own type and is not thrown at the caller.
template <typename Fn>
auto SQLiteManager::withDatabase(Fn fn) -> decltype(fn(std::declval<sqlite::Database&>())) {
  using FutureT = decltype(fn(std::declval<sqlite::Database&>()));
  std::shared_ptr<sqlite::Database> db;
  try {
    db = database();
  } catch (...) {
    return FutureT::failed(std::current_exception());
  }
  // The local pointer ends with this function, while the returned future may still be running. The
  // reference given to fn then relies on state() holding the database.
  return fn(*db);
}

// Each operation hands the open database to its statement and returns the result unchanged.
#define BALTRUNE_WITH_DB(call) withDatabase([&](sqlite::Database& db) { return call; })

base::Future<std::vector<GetJobsRow>> SQLiteManager::getJobs(const std::string& jobSearch) {
  return BALTRUNE_WITH_DB(performGetJobs(db, jobSearch));
}
base::Future<std::vector<GetJobsCopyRow>> SQLiteManager::getJobsCopy(
    std::optional<std::int64_t> dayStartUs, std::optional<std::int64_t> dayEndUs) {
  return BALTRUNE_WITH_DB(performGetJobsCopy(db, dayStartUs, dayEndUs));
}
base::Future<std::vector<GetJobsForMapRow>> SQLiteManager::getJobsForMap(std::int64_t windowStartUs,
                                                                         std::int64_t windowEndUs) {
  // The window's end goes first here, the reverse of this method's own parameters. Both are 64-bit
  // integers, so the compiler would not notice a swap.
  return BALTRUNE_WITH_DB(performGetJobsForMap(db, windowEndUs, windowStartUs));
}
base::Future<std::vector<GetJobRow>> SQLiteManager::getJob(const std::string& clientKey) {
  return BALTRUNE_WITH_DB(performGetJob(db, clientKey));
}
base::Future<std::vector<GetJobEstimatedHoursRow>> SQLiteManager::getJobEstimatedHours(
    const std::string& jobId) {
  return BALTRUNE_WITH_DB(performGetJobEstimatedHours(db, jobId));
}
base::Future<std::vector<GetSimilarJobsAvgDurationRow>> SQLiteManager::getSimilarJobsAvgDuration(
    const std::string& jobId, const std::string& title) {
  return BALTRUNE_WITH_DB(performGetSimilarJobsAvgDuration(db, jobId, title));
}
base::Future<std::vector<GetJobSessionsRow>> SQLiteManager::getJobSessions(
    const std::string& jobId) {
  return BALTRUNE_WITH_DB(performGetJobSessions(db, jobId));
}
base::Future<std::vector<SumTechJobSessionsRow>> SQLiteManager::sumTechJobSessions(
    const std::string& jobId) {
  return BALTRUNE_WITH_DB(performSumTechJobSessions(db, jobId));
}
base::Future<std::vector<CurrentJobRow>> SQLiteManager::currentJob(const std::string& jobId) {
  return BALTRUNE_WITH_DB(performCurrentJob(db, jobId));
}
base::Future<std::vector<GetClientsRow>> SQLiteManager::getClients(const std::string& search) {
  return BALTRUNE_WITH_DB(performGetClients(db, search));
}
base::Future<std::vector<GetClientRow>> SQLiteManager::getClient(const std::string& clientKey) {
  return BALTRUNE_WITH_DB(performGetClient(db, clientKey));
}
base::Future<std::vector<GetPartsRow>> SQLiteManager::getParts(const std::string& partSearch) {
  return BALTRUNE_WITH_DB(performGetParts(db, partSearch));
}
base::Future<std::vector<GetPartRow>> SQLiteManager::getPart(const std::string& partId) {
  return BALTRUNE_WITH_DB(performGetPart(db, partId));
}
base::Future<std::vector<GetJobPartsRow>> SQLiteManager::getJobParts(const std::string& jobKey) {
  return BALTRUNE_WITH_DB(performGetJobParts(db, jobKey));
}
base::Future<std::vector<GetUnsyncedJobPartsRow>> SQLiteManager::getUnsyncedJobParts() {
  return BALTRUNE_WITH_DB(performGetUnsyncedJobParts(db));
}

base::Future<void> SQLiteManager::startJob(const std::string& jobId,
                                           const std::optional<std::string>& notes,
                                           const std::string& sessionId,
                                           const std::optional<std::string>& userId) {
  return BALTRUNE_WITH_DB(performStartJob(db, jobId, notes, sessionId, userId));
}
base::Future<void> SQLiteManager::workSessionInterval(const std::string& sessionId) {
  return BALTRUNE_WITH_DB(performWorkSessionInterval(db, sessionId));
}
base::Future<void> SQLiteManager::resumeWorkInterval(const std::string& sessionId) {
  return BALTRUNE_WITH_DB(performResumeWorkInterval(db, sessionId));
}
base::Future<void> SQLiteManager::startBreakInterval(const std::string& sessionId,
                                                     const std::string& kind) {
  return BALTRUNE_WITH_DB(performStartBreakInterval(db, sessionId, kind));
}
// Pausing, ending a break and closing the final interval all run the same statement function, so a
// change to it affects all three methods.
base::Future<void> SQLiteManager::pauseCurrentInterval(const std::string& sessionId) {
  return BALTRUNE_WITH_DB(performCloseFinalInterval(db, sessionId));
}
base::Future<void> SQLiteManager::endBreakInterval(const std::string& sessionId) {
  return BALTRUNE_WITH_DB(performCloseFinalInterval(db, sessionId));
}
base::Future<void> SQLiteManager::closeFinalInterval(const std::string& sessionId) {
  return BALTRUNE_WITH_DB(performCloseFinalInterval(db, sessionId));
}
base::Future<void> SQLiteManager::reopenLastWorkInterval(const std::string& sessionId) {
  return BALTRUNE_WITH_DB(performReopenLastWorkInterval(db, sessionId));
}
base::Future<void> SQLiteManager::deleteAccidentalBreak(const std::string& sessionId) {
  return BALTRUNE_WITH_DB(performDeleteAccidentalBreak(db, sessionId));
}
// Returns the raw rows, unlike the other reads, which have their own row types.
base::Future<sqlite::Rows> SQLiteManager::sumSessionIntervals(const std::string& sessionId) {
  return BALTRUNE_WITH_DB(performSumSessionIntervals(db, sessionId));
}
base::Future<void> SQLiteManager::finalizeSessionDuration(const std::string& sessionId) {
  return BALTRUNE_WITH_DB(performFinalizeSessionDuration(db, sessionId));
}
base::Future<int> SQLiteManager::updateSessionDuration(std::int64_t durationMs,
                                                       const std::string& sessionId) {
  return BALTRUNE_WITH_DB(performUpdateSessionDuration(db, durationMs, sessionId));
}
base::Future<void> SQLiteManager::updateSessionNotes(const std::optional<std::string>& notes,
                                                     const std::string& sessionId) {
  return BALTRUNE_WITH_DB(performUpdateSessionNotes(db, notes, sessionId));
}
base::Future<void> SQLiteManager::insertClosedJobSession(const std::string& sessionId,
                                                         const std::string& jobId,
                                                         const std::optional<std::string>& notes,
                                                         const ClosedSessionClock& clock) {
  return BALTRUNE_WITH_DB(performInsertClosedJobSession(db, sessionId, jobId, notes, clock));
}
// The session id stands between the new end and the new start. All three are strings, so arguments
// in the wrong order still compile.
base::Future<void> SQLiteManager::moveClosedSessionClock(std::int64_t durationMs,
                                                         const std::string& newEndIso,
                                                         const std::string& sessionId,
                                                         const std::string& newStartIso) {
  return BALTRUNE_WITH_DB(
      performMoveClosedSessionClock(db, durationMs, newEndIso, sessionId, newStartIso));
}
base::Future<void> SQLiteManager::moveOpenSessionStart(std::int64_t shiftMs,
                                                       const std::string& sessionId,
                                                       const std::string& newStartIso) {
  return BALTRUNE_WITH_DB(performMoveOpenSessionStart(db, shiftMs, sessionId, newStartIso));
}
base::Future<void> SQLiteManager::updateJobStatus(const std::string& jobId,
                                                  const std::string& status) {
  return BALTRUNE_WITH_DB(performUpdateJobStatus(db, jobId, status));
}
// Takes microseconds, the unit the migrations bring scheduled_date to. A millisecond value such as
// 1700000000000 has to be passed as 1700000000000000.
base::Future<void> SQLiteManager::updateJobScheduledDate(const std::string& jobId,
                                                         std::int64_t scheduledUs) {
  return BALTRUNE_WITH_DB(performUpdateJobScheduledDate(db, jobId, scheduledUs));
}
base::Future<void> SQLiteManager::updateJobInvoiced(bool invoiced, const std::string& jobId) {
  return BALTRUNE_WITH_DB(performUpdateJobInvoiced(db, invoiced, jobId));
}
// Access notes come before dispatcher notes, and both have the same type, so swapped arguments
// would go unnoticed by the compiler.
base::Future<int> SQLiteManager::updateJobNotes(const std::optional<std::string>& accessNotes,
                                                const std::optional<std::string>& dispatcherNotes,
                                                const std::string& jobId) {
  return BALTRUNE_WITH_DB(performUpdateJobNotes(db, accessNotes, dispatcherNotes, jobId));
}
base::Future<void> SQLiteManager::insertLocalClient(const LocalClientValues& values) {
  return BALTRUNE_WITH_DB(performInsertLocalClient(db, values));
}
base::Future<std::int64_t> SQLiteManager::insertLocalPart(const LocalPartValues& values) {
  return BALTRUNE_WITH_DB(performInsertLocalPart(db, values));
}
base::Future<std::int64_t> SQLiteManager::insertLocalJobPart(const LocalJobPartValues& values) {
  return BALTRUNE_WITH_DB(performInsertLocalJobPart(db, values));
}
base::Future<int> SQLiteManager::deleteLocalJobPart(const std::string& jobPartId) {
  return BALTRUNE_WITH_DB(performDeleteLocalJobPart(db, jobPartId));
}

#undef BALTRUNE_WITH_DB

}  // namespace app
