// The process's local database "client_list.db": opened once, created from the base database on
// first run, migrated at every open, and the fixed set of statements the features use.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/sqlite/queries/read.h"
#include "app/backend/sqlite/queries/update.h"
#include "base/future.h"
#include "platform/sqlite/database.h"

namespace app {

// Selects the embedded SQLite engine once per process.
void ensureDesktopSqliteFactory();

// The open itself: copies the base database on first run, migrates, and returns the database.
base::Future<std::shared_ptr<sqlite::Database>> initializeDatabaseFromDbFile();

// The folder holding "client_list.db": the override when set, else $XDG_DATA_HOME/baltrune (or
// ~/.local/share/baltrune).
std::string defaultDatabasesDirectory();
// The base database the build produces: the override when set, else $BALTRUNE_ASSET_DIR, else
// the build's asset folder, joined with "assets/sqlite_db_files/client_list.db".
std::string baseDatabaseAssetPath();

class SQLiteManager {
 public:
  static SQLiteManager& instance();

  // Makes sure the database is open and migrated. Concurrent callers share one open; a failed
  // open is forgotten so that the next call tries again.
  base::Future<void> initialize();

  // The open database; throws std::logic_error before the first open has completed.
  static std::shared_ptr<sqlite::Database> database();

  // Jobs and sessions.
  base::Future<std::vector<GetJobsRow>> getJobs(const std::string& jobSearch = "");
  // A day from its start up to its end (microseconds); without an end, 24 hours.
  base::Future<std::vector<GetJobsCopyRow>> getJobsCopy(
      std::optional<std::int64_t> dayStartUs, std::optional<std::int64_t> dayEndUs = std::nullopt);
  base::Future<std::vector<GetJobsForMapRow>> getJobsForMap(std::int64_t windowStartUs,
                                                            std::int64_t windowEndUs);
  base::Future<std::vector<GetJobRow>> getJob(const std::string& clientKey);
  base::Future<std::vector<GetJobEstimatedHoursRow>> getJobEstimatedHours(const std::string& jobId);
  base::Future<std::vector<GetSimilarJobsAvgDurationRow>> getSimilarJobsAvgDuration(
      const std::string& jobId, const std::string& title);
  base::Future<std::vector<GetJobSessionsRow>> getJobSessions(const std::string& jobId);
  base::Future<std::vector<SumTechJobSessionsRow>> sumTechJobSessions(const std::string& jobId);
  base::Future<std::vector<CurrentJobRow>> currentJob(const std::string& jobId);

  // Clients, parts and job materials.
  base::Future<std::vector<GetClientsRow>> getClients(const std::string& search);
  base::Future<std::vector<GetClientRow>> getClient(const std::string& clientKey);
  base::Future<std::vector<GetPartsRow>> getParts(const std::string& partSearch = "");
  base::Future<std::vector<GetPartRow>> getPart(const std::string& partId);
  base::Future<std::vector<GetJobPartsRow>> getJobParts(const std::string& jobKey);
  base::Future<std::vector<GetUnsyncedJobPartsRow>> getUnsyncedJobParts();

  // Writes.
  base::Future<void> startJob(const std::string& jobId, const std::optional<std::string>& notes,
                              const std::string& sessionId,
                              const std::optional<std::string>& userId = std::nullopt);
  base::Future<void> workSessionInterval(const std::string& sessionId);
  base::Future<void> resumeWorkInterval(const std::string& sessionId);
  base::Future<void> startBreakInterval(const std::string& sessionId, const std::string& kind);
  base::Future<void> pauseCurrentInterval(const std::string& sessionId);
  base::Future<void> endBreakInterval(const std::string& sessionId);
  base::Future<void> closeFinalInterval(const std::string& sessionId);
  base::Future<void> reopenLastWorkInterval(const std::string& sessionId);
  base::Future<void> deleteAccidentalBreak(const std::string& sessionId);
  base::Future<sqlite::Rows> sumSessionIntervals(const std::string& sessionId);
  base::Future<void> finalizeSessionDuration(const std::string& sessionId);
  base::Future<int> updateSessionDuration(std::int64_t durationMs, const std::string& sessionId);
  base::Future<void> updateSessionNotes(const std::optional<std::string>& notes,
                                        const std::string& sessionId);
  base::Future<void> insertClosedJobSession(const std::string& sessionId, const std::string& jobId,
                                            const std::optional<std::string>& notes,
                                            const ClosedSessionClock& clock);
  base::Future<void> moveClosedSessionClock(std::int64_t durationMs, const std::string& newEndIso,
                                            const std::string& sessionId,
                                            const std::string& newStartIso);
  base::Future<void> moveOpenSessionStart(std::int64_t shiftMs, const std::string& sessionId,
                                          const std::string& newStartIso);
  base::Future<void> updateJobStatus(const std::string& jobId, const std::string& status);
  base::Future<void> updateJobScheduledDate(const std::string& jobId, std::int64_t scheduledUs);
  base::Future<void> updateJobInvoiced(bool invoiced, const std::string& jobId);
  base::Future<int> updateJobNotes(const std::optional<std::string>& accessNotes,
                                   const std::optional<std::string>& dispatcherNotes,
                                   const std::string& jobId);
  base::Future<void> insertLocalClient(const LocalClientValues& values);
  base::Future<std::int64_t> insertLocalPart(const LocalPartValues& values);
  base::Future<std::int64_t> insertLocalJobPart(const LocalJobPartValues& values);
  base::Future<int> deleteLocalJobPart(const std::string& jobPartId);

  // For tests and tools: where the file and the base database are.
  static void setDatabasesDirectoryOverride(std::optional<std::string> dir);
  static void setBaseDatabaseAssetOverride(std::optional<std::string> path);
  // Tests only: closes the database and forgets the open, as at process start.
  static void resetForTesting();

 private:
  SQLiteManager() = default;
  // Runs fn with the open database, or fails when there is none yet.
  template <typename Fn>
  static auto withDatabase(Fn fn) -> decltype(fn(std::declval<sqlite::Database&>()));
};

}  // namespace app
