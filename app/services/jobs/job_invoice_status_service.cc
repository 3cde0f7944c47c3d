/*
 * Marks jobs as invoiced, both in the local database and on the backend. setInvoiced starts from a
 * local job id: it awaits the local write, then starts the backend update without waiting for it
 * and notifies listeners. markInvoicedForSupabaseJobId starts from a backend id: it sends that
 * update first and looks up the local row meanwhile. Both take database, client and organization
 * from the same context source. A backend write keyed by job id that does not land turns into a
 * sync request.
 */
#include "app/services/jobs/job_invoice_status_service.h"

#include "app/backend/sqlite/queries/update.h"
#include "app/services/foundation/app_logger.h"
#include "app/services/jobs/job_id_resolver.h"
#include "app/services/sync/job_auto_sync_service.h"
#include "base/async.h"
#include "base/debug_log.h"

namespace app {

namespace {

const char* const kTag = "JobInvoiceStatus";

std::string describe(std::exception_ptr e) {
  return base::describeError(e);
}

// Catches everything, because the caller drops the future and would not see an error. Both
// parameters are taken by value, so the coroutine keeps its own copies after the caller has moved
// on.
base::Future<void> pushInvoicedById(SyncContext ctx, std::int64_t id) {
  try {
    co_await base::timeout(ctx.client->from("jobs")
                               .update({{"is_invoiced", true}, {"updated_at", nowUtcIso()}})
                               .eq("id", id)
                               .execute(),
                           JobInvoiceStatusService::kCloudLimit);
  } catch (...) {
    AppLogger::warn(kTag, "Cloud is_invoiced update by id deferred for " + std::to_string(id),
                    describe(std::current_exception()));
  }
}

}  // namespace

JobInvoiceStatusService& JobInvoiceStatusService::instance() {
  // The lambda looks up the sync service at each request, so building this service does not
  // construct that one.
  static JobInvoiceStatusService service(&JobIdResolver::appContext, [](bool force, bool pushOnly) {
    JobAutoSyncService::instance().requestSync(force, pushOnly);
  });
  return service;
}

JobInvoiceStatusService::JobInvoiceStatusService(ContextSource context, SyncRequest requestSync)
    : context_(std::move(context)), requestSync_(std::move(requestSync)) {}

base::Future<void> JobInvoiceStatusService::setInvoiced(bool invoiced, std::string jobId) {
  const std::string id = trimmed(jobId);
  // An id of blanks counts as empty: nothing is written and listeners hear nothing.
  if (id.empty()) co_return;
  SyncContext ctx = co_await context_();
  // Not guarded: a throw here ends the call before the status change, the backend push and the
  // notice.
  co_await performUpdateJobInvoiced(*ctx.db, invoiced, id);
  // Clearing the flag leaves the status alone. A failed status write is only logged, so the stored
  // flag is still pushed and announced.
  if (invoiced) {
    try {
      co_await performUpdateJobStatus(*ctx.db, id, "complete");
    } catch (...) {
      AppLogger::warn(kTag, "Could not set status complete for " + id,
                      describe(std::current_exception()));
    }
  }
  base::unawaited(_pushInvoicedToCloud(invoiced, id));
  notifyListeners();
}

base::Future<void> JobInvoiceStatusService::_pushInvoicedToCloud(bool invoiced, std::string jobId) {
  std::optional<SyncContext> ctx;
  try {
    ctx = co_await context_();
  } catch (...) {
    AppLogger::warn(kTag, "Cloud is_invoiced update deferred for " + jobId,
                    describe(std::current_exception()));
  }
  // A failed context lookup ends up here too, since ctx is then still empty.
  if (!ctx || !ctx->organizationId || trimmed(*ctx->organizationId).empty()) {
    // The unsynced local row carries the flag with the next push.
    requestSync_(true, true);
    co_return;
  }
  base::Json values = {{"is_invoiced", invoiced}, {"updated_at", nowUtcIso()}};
  if (invoiced) values["status"] = "complete";
  // Stays false when the update throws, a timeout included, so one check after the try covers each
  // failure.
  bool landed = false;
  try {
    co_await base::timeout(ctx->client->from("jobs")
                               .update(std::move(values))
                               .eq("job_id", jobId)
                               .eq("organization_id", trimmed(*ctx->organizationId))
                               .execute(),
                           kCloudLimit);
    landed = true;
  } catch (...) {
    AppLogger::warn(kTag, "Cloud is_invoiced update deferred for " + jobId,
                    describe(std::current_exception()));
  }
  if (!landed) requestSync_(true, true);
}

base::Future<void> JobInvoiceStatusService::markInvoicedForSupabaseJobId(
    std::int64_t supabaseJobId) {
  if (supabaseJobId <= 0) co_return;
  const std::string idText = std::to_string(supabaseJobId);
  try {
    SyncContext ctx = co_await context_();
    // Started before the local lookup, so the backend is updated even when no local row turns up.
    base::unawaited(pushInvoicedById(ctx, supabaseJobId));
    std::string business = trimmed(
        (co_await JobIdResolver::localJobIdFromSupabaseId(ctx, supabaseJobId)).value_or(""));
    // The local database did not know this backend id, so the backend row is asked for its job_id.
    if (business.empty()) {
      try {
        auto query = ctx.client->from("jobs").select("job_id").eq("id", supabaseJobId);
        if (ctx.organizationId) query.eq("organization_id", trimmed(*ctx.organizationId));
        auto found = co_await query.maybeSingle();
        if (found && (*found)["job_id"].is_string())
          business = trimmed((*found)["job_id"].get<std::string>());
      } catch (...) {
        // Without a business id there is no local row to mark.
      }
    }
    if (business.empty()) co_return;
    co_await performUpdateJobInvoiced(*ctx.db, true, business);
    notifyListeners();
  } catch (...) {
    AppLogger::warn(kTag, "Local is_invoiced update deferred for cloud job " + idText,
                    describe(std::current_exception()));
  }
}

}  // namespace app
