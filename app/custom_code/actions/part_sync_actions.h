// The part sync actions: the push of every unsynced local part, matched on the backend by its
// part number, and the pull of the organization's parts into local_parts, keeping edits made here.
#pragma once

#include "app/services/sync/sync_context.h"
#include "base/future.h"

namespace app {

// Both never fail; they print what went wrong.
base::Future<void> syncLocalPartsToSupabase(SyncContext ctx);
base::Future<void> pullPartsFromSupabase(SyncContext ctx);

}  // namespace app
