/*
 * Asks before unsynced local changes are dropped, with one shared dialog behind three situations:
 * switching accounts, clearing the offline cache, and signing in while the workspace still holds
 * another owner's rows. The first two only return the answer and leave the action to the caller,
 * whereas the last one acts on it by handing the workspace over or signing out.
 */
#include "app/auth/unsynced_changes_dialog.h"

#include <optional>

#include "app/backend/sqlite/local_workspace_service.h"
#include "app/custom_code/actions/init_connectivity_listener.h"
#include "app/services/identity/auth_service.h"
#include "engine/core/task.h"
#include "engine/widgets/material.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

std::string unsyncedChangesText(std::int64_t count) {
  if (count == 1)
    return "1 change made on this device has not reached the cloud yet. Switching accounts "
           "drops it.";
  return std::to_string(count) +
         " changes made on this device have not reached the cloud yet. Switching accounts drops "
         "them.";
}

namespace {

// Cancel answers false, the action true; dismissing answers false.
base::Future<bool> askAboutUnsynced(BuildContext& context, std::string text, std::string action) {
  const auto answer = co_await showDialog<bool>(
      context,
      {.builder = [text = std::move(text), action = std::move(action)](BuildContext& dialog) {
        BuildContext* d = &dialog;
        return AlertDialog({
            .title = Text("Unsynced changes"),
            .content = Text(text),
            .actions = {TextButton({.key = ValueKey("keep-unsynced"),
                                    .onPressed = [d] { Navigator::pop(*d, false); },
                                    .child = Text("Cancel")}),
                        FilledButton({.key = ValueKey("drop-unsynced"),
                                      .onPressed = [d] { Navigator::pop(*d, true); },
                                      .child = Text(action)})},
        });
      }});
  co_return answer.value_or(false);
}

}  // namespace

base::Future<bool> confirmDroppingUnsyncedChanges(BuildContext& context, std::int64_t count) {
  return askAboutUnsynced(context, unsyncedChangesText(count), "Drop and switch");
}

std::string unsyncedCacheText(std::int64_t count) {
  if (count == 1)
    return "1 change made on this device has not reached the cloud yet. Clearing the offline "
           "cache drops it.";
  return std::to_string(count) +
         " changes made on this device have not reached the cloud yet. Clearing the offline "
         "cache drops them.";
}

Task<bool> mayClearOfflineCache(StateBase& page) {
  // Counts only what is left after a push attempt, so being online usually means no question.
  const auto left = co_await LocalWorkspaceService::instance().unsyncedRowsAfterPush();
  if (left == 0) co_return true;
  // The page's context is fetched here, after the push, not held across that wait.
  co_return co_await askAboutUnsynced(page.context(), unsyncedCacheText(left), "Clear anyway");
}

namespace {

base::Future<bool> askAboutKeptRows(BuildContext& context) {
  auto& workspace = LocalWorkspaceService::instance();
  auto& auth = AuthService::instance();
  const auto kept = workspace.keptForPreviousOwner();
  const auto user = auth.currentUser();
  // Without a signed-in user or kept rows there is nothing to settle, and the caller may carry on.
  if (!user || kept == 0) co_return true;
  // Cancel leaves the rows alone and gives up the new session instead; this is the one path that
  // answers false.
  if (!co_await confirmDroppingUnsyncedChanges(context, kept)) {
    co_await auth.signOut();
    co_return false;
  }
  const auto& org = auth.organizationContext();
  // The permission spans just the handover, and is withdrawn on success and on failure so that no
  // later workspace change can use it.
  workspace.allowDroppingUnsynced(true);
  try {
    co_await workspace.ensureWorkspaceFor(
        org ? std::optional<std::string>(org->organizationId) : std::nullopt, user->id);
  } catch (...) {
    workspace.allowDroppingUnsynced(false);
    throw;
  }
  workspace.allowDroppingUnsynced(false);
  // Passes asked for while the rows were kept did nothing.
  if (const auto request = connectivityOnlineWork().requestForcedJobSync) request();
  co_return true;
}

}  // namespace

base::Future<bool> settleKeptWorkspace(BuildContext& context) {
  // Shared by all callers, so a second call during an open question gets the same future and its
  // own context is not used. Once that future is ready, the next call checks the workspace afresh.
  static std::optional<base::Future<bool>> open;
  if (open && !open->isReady()) return *open;
  open = askAboutKeptRows(context);
  return *open;
}

}  // namespace app
