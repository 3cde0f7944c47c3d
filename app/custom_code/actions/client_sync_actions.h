// The client sync actions: the push of every unsynced local client and the pull of the
// organization's backend clients into local_clients, keeping edits made here.
#pragma once

#include "app/services/sync/sync_context.h"
#include "base/future.h"
#include "base/json.h"

namespace app {

// Pushes every local client with synced = 0 of the context's organization; never fails.
base::Future<void> syncLocalClientsToSupabase(SyncContext ctx);

// Brings in the organization's backend clients missing here and those changed since the
// bookmark (the newest backend updated_at received). Backend failures reach the caller.
base::Future<void> pullClientsFromSupabase(SyncContext ctx);

inline constexpr const char* kClientsPullBookmarkKey = "baltrune_last_clients_pull";

}  // namespace app
