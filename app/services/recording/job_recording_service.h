// Jobs nobody planned: one step allocates a business id and writes a local job that is already
// under way, so the technician can start the timer at once; the client can follow later.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/services/sync/sync_context.h"
#include "base/future.h"
#include "base/time.h"
#include "platform/sqlite/database.h"

namespace app {

// A refusal whose message is meant for the user as it stands.
class RecordingStateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct RecordedJob {
  std::string jobId;
  std::string title;
};

// The local_jobs row of an unplanned job started at `now`. An empty client id means it was
// started from the timer.
sqlite::Row unplannedLocalJobRow(const std::string& clientId, const std::string& jobId,
                                 const base::DateTime& now, const std::string& organizationId,
                                 const std::string& title);
// "Unplanned · " and the local time of `now`.
std::string unplannedJobTitle(const base::DateTime& now);

class JobIdService;

class JobRecordingService {
 public:
  using ContextSource = std::function<base::Future<SyncContext>()>;
  // Asks for a job sync pass (force, push only).
  using SyncRequest = std::function<void(bool force, bool pushOnly)>;

  // The app's own: the app's sync context, JobAutoSyncService and JobIdService.
  static JobRecordingService& instance();
  JobRecordingService(ContextSource context, SyncRequest requestSync, JobIdService& ids);

  // Throws RecordingStateError, or the local database's error.
  base::Future<RecordedJob> createUnplannedJob(std::optional<std::string> clientId = std::nullopt);
  // Gives the job (by business id) the client (by business id); throws RecordingStateError, or the
  // local database's error.
  base::Future<void> assignClient(std::string clientId, std::string jobId);

  // The push and the raise of the next number the last operation left running (tests wait).
  base::Future<void> backgroundWork() const { return background_; }

  base::Future<std::string> _resolveOrganizationId();
  base::Future<std::string> _allocateJobId();

 private:
  // Pushes the one job, or leaves it to a forced push-only pass. Never fails.
  base::Future<void> pushOrQueue(SyncContext ctx, std::string jobId, std::string deferredMessage);

  ContextSource context_;
  SyncRequest requestSync_;
  JobIdService& ids_;
  base::Future<void> background_ = base::readyFuture();
};

}  // namespace app
