/*
 * Gathers sync requests into passes and runs them. requestSync only records flags and restarts a
 * timer; when the timer fires, the flags are handed to run, which decides whether a pass may
 * start. A pass awaits the push steps, then the pull steps, and counts as good only if none of
 * them failed. instance() supplies the app's own steps, while other callers can pass their own
 * hooks.
 */
#include "app/services/sync/job_auto_sync_service.h"

#include "app/backend/sqlite/local_workspace_service.h"
#include "app/custom_code/actions/job_part_sync_actions.h"
#include "app/custom_code/actions/job_sync_actions.h"
#include "app/custom_code/actions/session_sync_actions.h"
#include "app/services/foundation/app_logger.h"
#include "app/services/foundation/app_state.h"
#include "app/services/identity/auth_service.h"
#include "app/services/materials/job_materials_service.h"
#include "app/services/sync/sync_context.h"
#include "app/services/tasks/job_task_service.h"

namespace app {

namespace {
const char* const kTag = "JobAutoSync";
}  // namespace

JobAutoSyncService& JobAutoSyncService::instance() {
  using Step = std::function<base::Future<void>()>;
  static JobAutoSyncService service(
      Hooks{[] { return AuthService::instance().currentUser().has_value(); },
            std::vector<Step>{
                []() -> base::Future<void> {
                  // The context is fetched again by each step that needs one, not once for the
                  // whole pass.
                  co_await syncLocalJobsToSupabase(co_await SyncContext::current());
                },
                []() -> base::Future<void> {
                  co_await syncLocalJobSessionsToSupabase(co_await SyncContext::current());
                },
                []() -> base::Future<void> { co_await syncLocalJobPartsToSupabase(); },
                []() -> base::Future<void> { co_await JobTaskService::instance().syncUnsynced(); },
            },
            std::vector<Step>{
                []() -> base::Future<void> {
                  co_await pullJobsFromSupabase(co_await SyncContext::current());
                },
                []() -> base::Future<void> {
                  co_await pullJobSessionsFromSupabase(co_await SyncContext::current());
                },
                []() -> base::Future<void> {
                  co_await JobTaskService::instance().pullOrgTasksFromCloud();
                },
                []() -> base::Future<void> {
                  co_await JobMaterialsService::instance().pullOrgMaterialsFromCloud();
                },
            },
            [] {
              auto& state = WxAppState::instance();
              if (!state.isOnline) state.update([](WxAppState& s) { s.isOnline = true; });
            },
            []() -> base::Future<bool> {
              const auto user = AuthService::instance().currentUser();
              // Signed out answers "not held", which lets nothing through: run has already asked
              // signedIn before it gets here.
              if (!user) co_return false;
              const auto& org = AuthService::instance().organizationContext();
              co_return co_await LocalWorkspaceService::instance().heldFrom(
                  org ? std::optional<std::string>(org->organizationId) : std::nullopt, user->id);
            }});
  return service;
}

JobAutoSyncService::JobAutoSyncService(Hooks hooks) : hooks_(std::move(hooks)) {}

void JobAutoSyncService::requestSync(bool force, bool pushOnly) {
  // Flags add up over a burst and are not reset by a later request without them. A full request
  // followed by a push-only one, or the reverse, ends as one push-only pass.
  if (pushOnly) pendingPushOnly_ = true;
  if (force) pendingForce_ = true;
  debounce_ = base::Timer::oneShot(kDebounce, [this] {
    // Taken and cleared before run starts, because run may call requestSync again. Clearing them
    // afterwards would wipe the flags of that new request.
    const bool f = pendingForce_, p = pendingPushOnly_;
    pendingForce_ = pendingPushOnly_ = false;
    base::unawaited(run(f, p));
  });
}

base::Future<void> JobAutoSyncService::run(bool force, bool pushOnly) {
  // A missing signedIn hook counts as signed out, while a missing workspaceHeld hook counts as not
  // held.
  if (!hooks_.signedIn || !hooks_.signedIn()) co_return;
  if (hooks_.workspaceHeld && co_await hooks_.workspaceHeld()) {
    AppLogger::info(kTag, "Sync held: the local data still belongs to the previous account");
    co_return;
  }
  // No await stands between this check and setting running_, so two calls that interleave at the
  // workspace question cannot both start a pass. The later one goes back through the debounce with
  // its own flags, again and again until the pass has ended.
  if (running_) {
    requestSync(force, pushOnly);
    co_return;
  }
  // An unforced call 10 seconds after a good pass stops here; one after 21 seconds goes on.
  if (!force && lastGood_ && base::DateTime::now().difference(*lastGood_) < kMinInterval) co_return;
  running_ = true;
  AppLogger::info(kTag, pushOnly ? "Pushing unsynced jobs…" : "Syncing jobs (push + pull)…");
  try {
    // A step that throws skips the remaining steps and leaves lastGood_ at its earlier value, so a
    // failed pass does not start a new 20-second interval.
    for (const auto& step : hooks_.pushes) co_await step();
    if (!pushOnly)
      for (const auto& step : hooks_.pulls) co_await step();
    lastGood_ = base::DateTime::now();
    if (hooks_.markOnline) hooks_.markOnline();
  } catch (...) {
    AppLogger::warn(kTag, "Sync pass failed", base::describeError(std::current_exception()));
  }
  // Reached after a failure too, since the catch swallows it. If running_ stayed set, later
  // requests would be re-queued for ever.
  running_ = false;
}

}  // namespace app
