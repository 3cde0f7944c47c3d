// A job's materials: written first to local_job_parts so that work goes on without a network,
// then mirrored to the backend's job_parts. A removal leaves a tombstone in deleted_job_parts
// that keeps the line out of every read and pull until the backend delete has succeeded.
//
// Edits survive pulls: a pull keeps the columns of an unsynced line edited here since the backend
// last confirmed it (SyncShadow) and takes the rest; a push writes only those columns of a line
// the backend already holds, and marks the line synced only if it still holds what was sent.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/services/materials/job_material_line.h"
#include "app/services/sync/sync_context.h"
#include "base/future.h"
#include "base/json.h"
#include "platform/sqlite/database.h"

namespace app {

struct JobMaterialDeletePlan {
  // Whether a backend row of this id may land locally: not blank and not removed here.
  static bool shouldApplyCloudRow(const std::string& jobPartId,
                                  const std::set<std::string>& deletedIds);
};

class JobMaterialsService {
 public:
  // Where each operation finds its database, backend client and organization.
  using ContextSource = std::function<base::Future<SyncContext>()>;

  // The app's own, on SyncContext::current().
  static JobMaterialsService& instance();
  // One per simulated device in tests.
  explicit JobMaterialsService(ContextSource context);

  struct AddOptions {
    bool decrementStock = true;
    std::optional<std::string> notes;
    std::optional<std::int64_t> supabaseJobId;
  };

  // The job's lines, newest first, without removed ones. An empty id reads nothing.
  base::Future<std::vector<JobMaterialLine>> getMaterialsForJob(std::string localJobId);
  // Stores the line unsynced and pushes the job's lines at once (a failed push is only logged).
  // The returned line has no local row id.
  base::Future<JobMaterialLine> addMaterial(std::string description, std::string localJobId,
                                            std::int64_t partId, std::string partNumber,
                                            double unitPrice, double quantity, AddOptions options);
  base::Future<JobMaterialLine> addMaterial(std::string description, std::string localJobId,
                                            std::int64_t partId, std::string partNumber,
                                            double unitPrice, double quantity) {
    return addMaterial(std::move(description), std::move(localJobId), partId, std::move(partNumber),
                       unitPrice, quantity, AddOptions{});
  }
  // Fails only when the local removal fails; the backend delete is retried by later pulls.
  base::Future<void> removeMaterial(std::string jobPartId, std::optional<std::int64_t> localRowId);

  // Pushes every unsynced line, or only the job's when a non-blank id is given. Never fails for a
  // single line.
  base::Future<void> pushToSupabaseIfPossible(std::optional<std::string> localJobId = std::nullopt);
  // The number of backend rows that changed the local table.
  base::Future<int> hydrateMaterialsFromCloud(std::string localJobId);
  base::Future<int> pullOrgMaterialsFromCloud();

  // The steps above, reachable for tests.
  base::Future<std::optional<std::int64_t>> _resolveCloudPartId(
      SyncContext ctx, std::int64_t partId, std::optional<std::string> partNumber);
  base::Future<bool> _upsertCloudJobPartRow(SyncContext ctx, base::Json row, std::string jobKey,
                                            std::int64_t backendJobId);
  base::Future<void> _retryPendingCloudDeletes();
  base::Future<bool> _deleteCloudJobPart(std::string jobPartId);
  base::Future<void> _ensureDeletedIdsLoaded();
  base::Future<void> _purgeDeletedLocalRows();
  base::Future<void> _decrementLocalPartQuantity(std::int64_t partId, double used);
  static base::Future<void> _ensureDeletedTable(sqlite::Executor& db);
  // Epoch milliseconds of a backend time: numbers as they are, ISO-8601 text parsed; else 0.
  static std::int64_t _cloudUpdatedAtMs(const base::Json& value);

  const std::set<std::string>& deletedIds() const { return deletedIds_; }
  const std::set<std::string>& pendingCloudDeletes() const { return pendingCloudDeletes_; }

 private:
  base::Future<void> loadDeletedIds();
  // Saves one page of backend lines in one unit of work on the database thread; jobKey and
  // backendJobId name the lines' job, or, with no key, each line's job is found in businessIds.
  // Gives the number of lines that changed the local table.
  base::Future<int> saveCloudPage(
      SyncContext ctx, supabase::Rows rows, std::string jobKey, std::int64_t backendJobId,
      std::shared_ptr<const std::map<std::int64_t, std::string>> businessIds);
  base::Future<void> pushRow(SyncContext ctx, std::string jobPartId, std::string userId);

  ContextSource context_;
  std::set<std::string> deletedIds_;  // never shrinks while the process runs
  std::set<std::string> pendingCloudDeletes_;
  bool deletedIdsLoaded_ = false;
  base::Future<void> deletedIdsLoad_;
};

}  // namespace app
