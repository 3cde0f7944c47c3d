/*
 * Signs the user out and sends a user's unsynced rows up under one SyncContext.
 * installUnsyncedPush hands pushUnsyncedRowsOf to the local workspace, which then calls it with
 * the owner's id and organization. Each push is awaited before the next one starts.
 */
#include "app/custom_code/actions/auth_sign_out.h"

#include "app/backend/sqlite/local_workspace_service.h"
#include "app/custom_code/actions/client_sync_actions.h"
#include "app/custom_code/actions/job_part_sync_actions.h"
#include "app/custom_code/actions/job_sync_actions.h"
#include "app/custom_code/actions/part_sync_actions.h"
#include "app/custom_code/actions/session_sync_actions.h"
#include "app/services/identity/auth_service.h"
#include "app/services/sync/sync_context.h"
#include "app/services/tasks/job_task_service.h"

namespace app {

base::Future<void> authSignOut() {
  co_await AuthService::instance().signOut();
}

base::Future<void> pushUnsyncedRowsOf(std::string userId,
                                      std::optional<std::string> organizationId) {
  const auto& user = AuthService::instance().currentUser();
  if (!user || user->id != userId) co_return;
  SyncContext ctx = co_await SyncContext::current();
  // A blank organization id counts as none given, so the context keeps its own.
  if (organizationId && !trimmed(*organizationId).empty())
    ctx.organizationId = trimmed(*organizationId);
  // Clients and parts first: a job's push resolves its client, a session's needs its job.
  co_await syncLocalClientsToSupabase(ctx);
  co_await syncLocalPartsToSupabase(ctx);
  co_await syncLocalJobsToSupabase(ctx);
  co_await syncLocalJobSessionsToSupabase(ctx);
  // The materials service asks for its context through a callback; this one answers with the
  // organization settled above.
  JobMaterialsService materials([ctx]() { return base::Future<SyncContext>::ready(ctx); });
  co_await syncLocalJobPartsToSupabase(materials);
  co_await JobTaskService::syncUnsynced(ctx);
}

void installUnsyncedPush() {
  LocalWorkspaceService::instance().setUnsyncedPush(pushUnsyncedRowsOf);
}

}  // namespace app
