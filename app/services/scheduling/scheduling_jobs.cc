// The job operations of the scheduling service: dates, statuses, assignments and the days that
// have jobs. They work on the hooks' context so that tests can run them against a device of
// their own.
#include <algorithm>
#include <cctype>
#include <set>

#include "app/backend/sqlite/queries/read.h"
#include "app/backend/sqlite/queries/update.h"
#include "app/services/foundation/table_changes.h"
#include "app/services/jobs/job_id_resolver.h"
#include "app/services/scheduling/scheduling_service.h"
#include "app/services/sync/job_auto_sync_service.h"
#include "app/services/sync/sync_context.h"
#include "app/utils/local_datetime.h"
#include "base/async.h"
#include "base/debug_log.h"

namespace app {

namespace {

// Takes the hooks rather than the service, so the background writes can call it with their own
// copy once the service is gone.
base::Future<SyncContext> contextOf(const SchedulingService::Hooks& hooks) {
  return hooks.context ? hooks.context() : JobIdResolver::appContext();
}

// Both branches ask with force and push only set to true: the device row is already written, so
// the sync has something to send and nothing to fetch for it.
void askForPush(const SchedulingService::Hooks& hooks) {
  if (hooks.requestSync)
    hooks.requestSync(true, true);
  else
    JobAutoSyncService::instance().requestSync(true, true);
}

// Updates the backend job row by id within the limit; false when no row took it.
base::Future<bool> updateBackendJob(SyncContext ctx, std::int64_t id, base::Json values) {
  // Selecting the id after the update makes the backend return the rows it changed. An update that
  // matches no row is not an error, so the empty array is the only sign that the job was not
  // written, and the caller then asks for a later push.
  const base::Json rows = co_await base::timeout(
      ctx.client->from("jobs").update(std::move(values)).eq("id", id).select("id").execute(),
      SchedulingService::kCloudLimit);
  co_return rows.is_array() && !rows.empty();
}

}  // namespace

// The status is normalized before the comparison, so the list holds lower-case words only. Blanks
// are replaced, not trimmed: "In Progress" becomes "in_progress", and " pending" becomes
// "_pending", which matches nothing.
bool SchedulingService::shouldPromoteToScheduled(const std::string& status) {
  std::string key;
  // The bytes are read as unsigned char because std::tolower is undefined for negative values,
  // which a plain char can hold for non-ASCII text.
  for (unsigned char c : status) key += c == ' ' ? '_' : static_cast<char>(std::tolower(c));
  for (const char* promoted :
       {"planned", "estimate", "quote", "quoted", "pending", "accepted", "released"})
    if (key == promoted) return true;
  return false;
}

base::Future<std::optional<std::int64_t>> SchedulingService::resolveSupabaseJobId(
    std::string localJobId) {
  // An empty id is answered before the context is asked for, so it costs no context lookup.
  if (localJobId.empty()) co_return std::nullopt;
  co_return co_await backendJobIdOf(co_await contextOf(hooks_), std::move(localJobId));
}

base::Future<std::optional<std::int64_t>> SchedulingService::backendJobIdOf(
    SyncContext ctx, std::string localJobId) {
  // Checked here as well because the background writes call this function directly, without
  // passing through resolveSupabaseJobId.
  if (localJobId.empty()) co_return std::nullopt;
  // The resolver's answer counts only when it is above 0. Otherwise, 0 and negative ids included,
  // the backend is asked for the business id.
  const auto resolved = co_await JobIdResolver::supabaseJobIdFromLocalJobId(ctx, localJobId);
  if (resolved && *resolved > 0) co_return resolved;
  // Business ids repeat across organizations: only the current one's job counts.
  auto query = ctx.client->from("jobs").select("id").eq("job_id", localJobId);
  if (ctx.organizationId) query.eq("organization_id", *ctx.organizationId);
  // The limit keeps maybeSingle from failing when several rows match; no match at all gives an
  // empty row and so no id.
  const auto row = co_await query.limit(1).maybeSingle();
  if (!row) co_return std::nullopt;
  co_return usableId((*row)["id"]);
}

base::Future<SyncContext> SchedulingService::syncContext() const {
  return contextOf(hooks_);
}

// Reads the ids first and deletes exactly those rows, so an assignment added between the two
// requests stays.
base::Future<void> SchedulingService::removeAllAssignments(std::int64_t jobId) {
  SyncContext ctx = co_await contextOf(hooks_);
  const base::Json rows =
      co_await ctx.client->from("job_technicians").select("id").eq("job_id", jobId).execute();
  // The rows read go in one request: a delete each cost a round trip each.
  std::vector<base::Json> ids;
  for (const auto& row : rows) ids.push_back(row["id"]);
  // Without assignments there is nothing to delete and the second request is saved.
  if (ids.empty()) co_return;
  co_await ctx.client->from("job_technicians").deleteRows().in("id", ids).execute();
}

base::Future<void> SchedulingService::replaceTechnicianAssignment(std::int64_t jobId,
                                                                  std::int64_t technicianId) {
  SyncContext ctx = co_await contextOf(hooks_);
  // Must finish before the insert, since a later deletion would take the new row too. If it fails,
  // the exception leaves here and no technician is added.
  co_await removeAllAssignments(jobId);
  co_await ctx.client->from("job_technicians")
      .insert(assignmentRow(jobId, technicianId, std::nullopt, JobIdResolver::currentUserId(ctx)))
      .execute();
}

base::Future<void> SchedulingService::removeAssignment(std::int64_t assignmentId) {
  SyncContext ctx = co_await contextOf(hooks_);
  co_await ctx.client->from("job_technicians").deleteRows().eq("id", assignmentId).execute();
}

// Compares the rows on the backend with the wanted ids and changes only the difference. With rows
// for 3 and 9 and the ids {7, 7, 0, 3}, wanted becomes {7, 3}: the row of 9 is deleted, that of 3
// stays, 7 is inserted and the answer is 2.
base::Future<int> SchedulingService::setTechnicianIdsForJob(std::int64_t jobId,
                                                            std::vector<std::int64_t> ids) {
  SyncContext ctx = co_await contextOf(hooks_);
  const base::Json rows = co_await ctx.client->from("job_technicians")
                              .select("id, technician_id")
                              .eq("job_id", jobId)
                              .execute();
  std::vector<std::int64_t> wanted;
  for (auto id : ids)
    if (id > 0 && std::find(wanted.begin(), wanted.end(), id) == wanted.end()) wanted.push_back(id);
  std::set<std::int64_t> held;
  for (const auto& row : rows) {
    // A row without a usable technician id matches nobody wanted, so it falls through to the
    // deletion below.
    const auto technician = usableId(row.value("technician_id", base::Json()));
    if (technician) held.insert(*technician);
    if (technician && std::find(wanted.begin(), wanted.end(), *technician) != wanted.end())
      continue;
    co_await ctx.client->from("job_technicians").deleteRows().eq("id", row["id"]).execute();
  }
  const auto user = JobIdResolver::currentUserId(ctx);
  for (auto id : wanted) {
    // A technician already on the job keeps the existing row, and with it the note and the time of
    // assignment.
    if (held.contains(id)) continue;
    co_await ctx.client->from("job_technicians")
        .insert(assignmentRow(jobId, id, std::nullopt, user))
        .execute();
  }
  co_return static_cast<int>(wanted.size());
}

base::Future<void> SchedulingService::swapTechnicianOnJob(std::int64_t jobId,
                                                          std::optional<std::int64_t> from,
                                                          std::int64_t to) {
  SyncContext ctx = co_await contextOf(hooks_);
  const base::Json rows = co_await ctx.client->from("job_technicians")
                              .select("id, technician_id")
                              .eq("job_id", jobId)
                              .execute();
  // Looked at before anything is deleted: when the new technician is already on the job, the call
  // ends here and the row of `from` stays too.
  for (const auto& row : rows)
    if (usableId(row.value("technician_id", base::Json())) == to) co_return;
  // Deletes every row of the replaced technician, should there be several. A `from` that is not on
  // the job deletes nothing, and `to` is still added below.
  if (from && *from != to)
    for (const auto& row : rows)
      if (usableId(row.value("technician_id", base::Json())) == from)
        co_await ctx.client->from("job_technicians").deleteRows().eq("id", row["id"]).execute();
  co_await ctx.client->from("job_technicians")
      .insert(assignmentRow(jobId, to, std::nullopt, JobIdResolver::currentUserId(ctx)))
      .execute();
}

// The local write is awaited with the strings still intact; they are moved into the push only
// afterwards. The change is raised after the write, so that a listener reading the table finds the
// new status.
base::Future<void> SchedulingService::updateJobStatus(std::string localJobId, std::string status) {
  SyncContext ctx = co_await contextOf(hooks_);
  co_await performUpdateJobStatus(*ctx.db, localJobId, status);
  TableChanges::raise("jobs");
  base::unawaited(_pushJobStatusToCloud(std::move(localJobId), std::move(status)));
}

base::Future<void> SchedulingService::_pushJobStatusToCloud(std::string localJobId,
                                                            std::string status) {
  // Runs on after the caller; a service that goes away meanwhile must not be touched.
  const Hooks hooks = hooks_;
  // Shared with the service, so the counter outlives it until end() has run.
  const std::shared_ptr<BackgroundWrites> background = background_;
  // Stands outside the try block and is matched by the end() at the bottom. The catch swallows
  // every exception, so the count comes down on failure as well.
  background->begin();
  bool landed = false;
  try {
    SyncContext ctx = co_await contextOf(hooks);
    // The lookup and the update each have their own limit of 5 seconds, so together they can take
    // about 10.
    const auto id = co_await base::timeout(backendJobIdOf(ctx, localJobId), kCloudLimit);
    if (id)
      landed =
          co_await updateBackendJob(ctx, *id, {{"status", status}, {"updated_at", nowUtcIso()}});
  } catch (...) {
    base::debugConsole("SchedulingService._pushJobStatusToCloud: " +
                       base::describeError(std::current_exception()));
  }
  // Reached with landed false in three cases: no backend id, no row updated, or an exception. The
  // request is made before end(), so whoever waits on backgroundWritesDone finds it already made.
  if (!landed) askForPush(hooks);
  background->end();
}

base::Future<void> SchedulingService::updateScheduledDate(std::string localJobId,
                                                          base::DateTime date,
                                                          std::optional<std::string> status) {
  SyncContext ctx = co_await contextOf(hooks_);
  co_await performUpdateJobScheduledDate(*ctx.db, localJobId, date.microsecondsSinceEpoch());
  if (status) co_await performUpdateJobStatus(*ctx.db, localJobId, *status);
  // The pins go before the change is raised; a listener that reloads the map on the change would
  // otherwise get the job on its old day.
  if (hooks_.clearPinCaches)
    hooks_.clearPinCaches();
  else
    JobMapPlanningService::instance().invalidatePinCache();
  TableChanges::raise("jobs");
  base::unawaited(_pushScheduledDateToCloud(std::move(localJobId), date, std::move(status)));
}

base::Future<void> SchedulingService::_pushScheduledDateToCloud(std::string localJobId,
                                                                base::DateTime date,
                                                                std::optional<std::string> status) {
  const Hooks hooks = hooks_;
  const std::shared_ptr<BackgroundWrites> background = background_;
  background->begin();
  bool landed = false;
  try {
    SyncContext ctx = co_await contextOf(hooks);
    const auto id = co_await base::timeout(backendJobIdOf(ctx, localJobId), kCloudLimit);
    if (id) {
      // The backend gets the date as UTC text while the device keeps epoch microseconds: 09:00
      // local at two hours ahead of UTC is sent as 07:00.
      base::Json values = {{"scheduled_date", date.toUtc().toIso8601String()},
                           {"updated_at", nowUtcIso()}};
      // Left out of the update when not given, so the backend's status stays untouched.
      if (status) values["status"] = *status;
      landed = co_await updateBackendJob(ctx, *id, std::move(values));
    }
  } catch (...) {
    base::debugConsole("SchedulingService._pushScheduledDateToCloud: " +
                       base::describeError(std::current_exception()));
  }
  if (!landed) askForPush(hooks);
  background->end();
}

void SchedulingService::BackgroundWrites::end() {
  if (--running > 0) return;
  // The list is moved out before completing, because a completed waiter may call
  // backgroundWritesDone again and add to idle while the loop runs. The clear puts the moved-from
  // vector into a known empty state.
  std::vector<base::Completer<void>> waiting = std::move(idle);
  idle.clear();
  for (auto& c : waiting) c.complete();
}

// Each caller gets a completer of its own, completed when the count reaches 0. A write that starts
// during the wait therefore prolongs it.
base::Future<void> SchedulingService::backgroundWritesDone() {
  if (background_->running == 0) return base::readyFuture();
  background_->idle.emplace_back();
  return background_->idle.back().future();
}

base::Future<std::set<base::DateTime>> SchedulingService::getDaysWithJobs(base::DateTime end,
                                                                          base::DateTime start) {
  SyncContext ctx = co_await contextOf(hooks_);
  const auto rows = co_await performGetJobsForMap(*ctx.db, end.microsecondsSinceEpoch(),
                                                  start.microsecondsSinceEpoch());
  std::set<base::DateTime> days;
  for (const auto& row : rows) {
    const base::DateTime when = dateTimeFromSqliteEpoch(readEpochMs(row.data["scheduled_date"]));
    // Cutting the time down to local midnight lets the set merge the jobs of one day: starts at
    // 09:00 and 15:00 on 3 March give one entry.
    days.insert(base::DateTime::local(when.year(), when.month(), when.day()));
  }
  co_return days;
}

}  // namespace app
