// The job session sync actions: the push of every unsynced local timer session and the pull of
// the organization's backend sessions into local_job_sessions, keeping edits made here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/services/sync/sync_context.h"
#include "base/future.h"
#include "base/json.h"

namespace app {

// Pushes every local session with synced = 0 whose job is on this device and in the context's
// organization; never fails.
base::Future<void> syncLocalJobSessionsToSupabase(SyncContext ctx);

// Brings the organization's backend sessions of jobs on this device into local_job_sessions:
// those changed since the last pull (all of them the first time); never fails.
base::Future<void> pullJobSessionsFromSupabase(SyncContext ctx);
// The preference holding the time of the newest session pulled for an organization.
std::string jobSessionsPullBookmarkKey(const std::string& organizationId);

// The local duration a pulled session keeps: the backend holds whole minutes, so a local
// duration that rounds to them stays exact; otherwise the minutes in milliseconds.
std::optional<std::int64_t> pulledDurationMillis(std::optional<std::int64_t> remoteMinutes,
                                                 std::optional<std::int64_t> localMillis);

// A new local session id: 10 letters and digits.
std::string generateSessionUUID();

}  // namespace app
