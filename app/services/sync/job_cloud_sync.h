// The push of local jobs to the backend's `jobs` table: one job, with its client resolved to a
// backend id, a ladder of retries for older backend schemas and a check that the notes arrived.
//
// Edits survive concurrent devices: a job already on the backend is updated with only the columns
// edited here since the backend last confirmed the row (SyncShadow), and the row is marked synced
// only when it still holds what was sent.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/backend/sqlite/sync_shadow.h"
#include "app/services/sync/sync_context.h"
#include "base/future.h"
#include "base/json.h"
#include "platform/sqlite/database.h"

namespace app {

struct HydratedNotes {
  std::optional<std::string> access;
  std::optional<std::string> dispatcher;
  bool operator==(const HydratedNotes&) const = default;
};

// The resources a push may carry: the job's bookable resources (its requirements that name one)
// and its trucks, replaced on the backend in the same call as the job's write.
struct JobPushResources {
  std::vector<std::int64_t> bookable;
  std::vector<std::int64_t> trucks;
};

// What became of the resources a push carried.
struct CarriedResources {
  enum class State {
    kNotCarried,  // the backend takes none along (or wrote the job step by step): send them
    kWritten,
    kRefused,  // the job landed, the resources did not
  };
  State state = State::kNotCarried;
  std::string failure;  // the backend's words, when refused
};

class JobCloudSync {
 public:
  // Finds the job on the backend (in the context's organization) by every id the business id
  // gives, copies its non-blank notes into the local row and returns the two the job page shows;
  // (none, none) when nothing was found or anything failed. Never fails.
  static base::Future<HydratedNotes> hydrateJobNotesFromCloud(SyncContext ctx, std::string jobId);

  // Reads the local row by business id and pushes it; "No local job <id>" when there is none.
  static base::Future<void> pushLocalJobByBusinessId(SyncContext ctx, std::string jobId);
  // The same push carrying the job's resources where the backend takes them along; the push's
  // failures reach the caller, the resources' are answered.
  static base::Future<CarriedResources> pushLocalJobByBusinessId(SyncContext ctx, std::string jobId,
                                                                 JobPushResources resources);
  // Pushes one local row; every failure reaches the caller. Pushes of one job run one at a time.
  static base::Future<bool> pushLocalJobRow(SyncContext ctx, sqlite::Row row);
  // The backend id of the organization's client with this business id, creating it from the
  // local client when needed; the local client's id becomes the backend id.
  static base::Future<std::int64_t> resolveClientPrimaryKey(
      SyncContext ctx, std::string clientId, std::string organizationId,
      std::optional<sqlite::Row> localClientRow = std::nullopt);
  static std::string userFacingSyncError(const std::exception_ptr& error);

  static bool _isMissingColumnError(const std::string& text);
  static base::Json _specialToolsPayload(const sqlite::Value& local);
  // The full payload of a local row, in the backend's column order.
  static base::Json _jobPayload(const sqlite::Row& row, const std::string& businessId,
                                std::int64_t clientId, const std::string& organizationId);

  // The columns the ladder drops on an older backend.
  static const std::set<std::string>& minimalColumnGroup();
  static const std::set<std::string>& noteColumnGroup();

 private:
  static base::Future<CarriedResources> pushRow(SyncContext ctx, sqlite::Row row,
                                                std::optional<JobPushResources> resources);
};

// The business id of a local job row: `job_Id`, else `job_id`, as text.
std::string localJobBusinessId(const sqlite::Row& row);

}  // namespace app
