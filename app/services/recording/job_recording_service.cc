/*
 * Writes job changes to the local database first and lets the cloud push follow in the background,
 * so the caller does not wait for the network to carry it. Creating a job goes through the edit
 * right, an organization id and a free job id before the row is inserted; assigning a client
 * updates that row by its business id. Both writes set synced to 0, and a push that cannot run or
 * fails turns into a request for a sync pass. Refusals are thrown inside the coroutines, so they
 * reach the caller when the future is awaited.
 */
#include "app/services/recording/job_recording_service.h"

#include <exception>
#include <utility>
#include <vector>

#include "app/services/foundation/app_logger.h"
#include "app/services/foundation/app_state.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/role_access_service.h"
#include "app/services/jobs/job_id_resolver.h"
#include "app/services/jobs/job_id_service.h"
#include "app/services/sync/job_auto_sync_service.h"
#include "app/services/sync/job_cloud_sync.h"
#include "app/services/timer/active_job_timer_service.h"
#include "app/wexloom/wexloom_util.h"
#include "base/async.h"

namespace app {
namespace {

constexpr char kTag[] = "JobRecordingService";
constexpr char kNoCreateRight[] = "Your group does not have permission to create jobs.";
constexpr char kNoEditRight[] = "Your group does not have permission to edit jobs.";
constexpr char kChooseClient[] = "Choose a client for this job.";
constexpr char kNoUniqueId[] = "Could not allocate a unique job ID. Try again in a moment.";
constexpr char kNoOrganization[] =
    "Your account is not linked to an organization yet. Sign out and back in (needs network), "
    "then try again.";

bool canEditJobs() {
  return RoleAccessService::instance().canEdit(AppArea::navJobs);
}

// A present context wins even when its organization id trims to empty; the id in the app state is
// read only when there is no context at all.
std::string currentOrganizationId() {
  const auto& context = AuthService::instance().organizationContext();
  if (context) return trimmed(context->organizationId);
  return trimmed(WxAppState::instance().organizationId.value_or(""));
}

// Pairs names and values by index, which turns the finished row into the form insert() takes.
sqlite::ColumnValues columnsOf(const sqlite::Row& row) {
  sqlite::ColumnValues out;
  for (std::size_t i = 0; i < row.size(); ++i) out.emplace_back(row.columns()[i], row.values()[i]);
  return out;
}

}  // namespace

std::string unplannedJobTitle(const base::DateTime& now) {
  return "Unplanned · " + dateTimeFormat("M/d h:mm a", now);
}

sqlite::Row unplannedLocalJobRow(const std::string& clientId, const std::string& jobId,
                                 const base::DateTime& now, const std::string& organizationId,
                                 const std::string& title) {
  // "  C-7 " is stored as "C-7". A blank id is stored as an empty string, not null, and also
  // selects the dispatcher note below.
  const std::string client = trimmed(clientId);
  // created_at and updated_at hold milliseconds while scheduled_date holds microseconds of the
  // same instant, so comparing them needs a factor of 1000.
  const std::int64_t millis = now.millisecondsSinceEpoch();
  return sqlite::Row(sqlite::ColumnValues{
      {"job_id", jobId},
      {"client_id", client},
      {"title", title},
      {"description", ""},
      {"status", "in_progress"},
      {"job_type", "General"},
      {"scheduled_date", now.microsecondsSinceEpoch()},
      {"estimated_hours", nullptr},
      {"notes", nullptr},
      {"access_notes", nullptr},
      {"dispatcher_notes", client.empty() ? "Started from the timer" : "Created via Record Job"},
      {"organization_id", organizationId},
      {"homeowner_verification", 0},
      {"created_at", millis},
      {"updated_at", millis},
      {"synced", 0},
  });
}

JobRecordingService& JobRecordingService::instance() {
  // Created on first use and not deleted, so background work that still uses the members cannot
  // outlive them.
  static JobRecordingService* service = new JobRecordingService(
      &JobIdResolver::appContext,
      [](bool force, bool pushOnly) {
        // Looked up when a sync is requested, not while this service is being built.
        JobAutoSyncService::instance().requestSync(force, pushOnly);
      },
      JobIdService::instance());
  return *service;
}

JobRecordingService::JobRecordingService(ContextSource context, SyncRequest requestSync,
                                         JobIdService& ids)
    : context_(std::move(context)), requestSync_(std::move(requestSync)), ids_(ids) {}

base::Future<RecordedJob> JobRecordingService::createUnplannedJob(
    std::optional<std::string> clientId) {
  // Checked before anything else, so a refusal costs no organization lookup and takes no job id.
  if (!canEditJobs()) throw RecordingStateError(kNoCreateRight);
  const std::string client = trimmed(clientId.value_or(""));
  const std::string organizationId = co_await _resolveOrganizationId();
  const std::string jobId = co_await _allocateJobId();
  // One instant serves title and row; two readings could fall on either side of a minute and
  // disagree.
  const base::DateTime now = base::DateTime::now();
  const std::string title = unplannedJobTitle(now);

  SyncContext ctx = co_await context_();
  // Awaited before any background work starts: if the insert fails, nothing is pushed and the job
  // id is not recorded.
  co_await ctx.db->insert(
      "local_jobs", columnsOf(unplannedLocalJobRow(client, jobId, now, organizationId, title)));

  std::vector<base::Future<void>> work;
  // A job without a client is not pushed from here; assignClient starts that push once a client is
  // known.
  if (!client.empty()) work.push_back(pushOrQueue(ctx, jobId, "Supabase push deferred for "));
  work.push_back(ids_.recordAllocatedJobId(jobId));
  // Each operation replaces this future, so backgroundWork() covers the latest one only.
  background_ = base::whenAll(std::move(work));
  base::unawaited(background_);

  AppLogger::info(kTag,
                  "Created unplanned job: " + title + " (" + jobId + ") for client " + client);
  co_return RecordedJob{jobId, title};
}

base::Future<void> JobRecordingService::assignClient(std::string clientId, std::string jobId) {
  const std::string client = trimmed(clientId);
  const std::string job = trimmed(jobId);
  // A blank job id gets the same message as a blank client, and both are tested before the rights.
  if (client.empty() || job.empty()) throw RecordingStateError(kChooseClient);
  if (!canEditJobs()) throw RecordingStateError(kNoEditRight);

  SyncContext ctx = co_await context_();
  // The vehicle is cleared in the same update, so the row does not keep one chosen under the
  // previous client. The job id is bound once for each placeholder.
  const int changed =
      co_await ctx.db->update("local_jobs",
                              {{"client_id", client},
                               {"client_vehicle_id", nullptr},
                               {"synced", 0},
                               {"updated_at", base::DateTime::now().millisecondsSinceEpoch()}},
                              "job_id = ? OR job_Id = ?", {job, job});
  // Nothing assigned must not pass for done (the push would then fail without a word).
  if (changed == 0) throw RecordingStateError("No local job " + job);

  background_ = pushOrQueue(ctx, job, "Client assign push deferred for ");
  base::unawaited(background_);

  auto& timer = ActiveJobTimerService::instance();
  // Only a timer running on this very job follows the change. An error here reaches the caller
  // although the update has been made and the push started.
  if (timer.state().localJobId == job) co_await timer.retargetClient(client);
}

// The parameters are values because the coroutine can run on after its caller has returned, when
// references would dangle.
base::Future<void> JobRecordingService::pushOrQueue(SyncContext ctx, std::string jobId,
                                                    std::string deferredMessage) {
  // Without a signed-in user no push is tried; the job is left to the sync pass.
  if (!AuthService::instance().currentUser()) {
    requestSync_(true, true);
    co_return;
  }
  try {
    co_await JobCloudSync::pushLocalJobByBusinessId(ctx, jobId);
  } catch (...) {
    AppLogger::warn(kTag, deferredMessage + jobId, base::describeError(std::current_exception()));
    requestSync_(true, true);
  }
}

// Tries the id at hand, then a refreshed context, then a personal organization, reading the id
// again after each step and stopping at the first that is not blank.
base::Future<std::string> JobRecordingService::_resolveOrganizationId() {
  std::string id = currentOrganizationId();
  if (!id.empty()) co_return id;
  auto& auth = AuthService::instance();
  co_await auth.refreshOrganizationContext();
  id = currentOrganizationId();
  if (!id.empty()) co_return id;
  // The message counts only if the id is still blank; without one the general text is thrown.
  const std::optional<std::string> message = co_await auth.ensurePersonalOrganization();
  id = currentOrganizationId();
  if (!id.empty()) co_return id;
  throw RecordingStateError(message.value_or(kNoOrganization));
}

// Makes two attempts at most. If JOB004 is suggested but taken and the next suggestion JOB005 is
// free, JOB005 is returned; if that is taken too, the call throws.
base::Future<std::string> JobRecordingService::_allocateJobId() {
  std::string id = co_await ids_.suggestNextJobId();
  if (!co_await ids_.isJobIdTaken(id)) co_return id;
  id = co_await ids_.suggestNextJobId();
  if (!co_await ids_.isJobIdTaken(id)) co_return id;
  throw RecordingStateError(kNoUniqueId);
}

}  // namespace app
