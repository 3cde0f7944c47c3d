// The job sync actions: the batch push of every unsynced local job, and the pull of the
// organization's backend jobs into local_jobs with the rule that keeps edits made here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/services/sync/sync_context.h"
#include "base/future.h"
#include "base/json.h"

namespace app {

// Pushes every local job with synced = 0 of the context's organization; never fails.
base::Future<void> syncLocalJobsToSupabase(SyncContext ctx);

// Brings the organization's backend jobs into local_jobs: all of them into an empty table,
// otherwise the missing ones and those changed since the bookmark; never fails.
base::Future<void> pullJobsFromSupabase(SyncContext ctx);

// Merges one backend `jobs` row into local_jobs.
base::Future<void> saveJobToLocal(SyncContext ctx, base::Json remote);

// Any time value as epoch microseconds (milliseconds told apart by magnitude), or none.
std::optional<std::int64_t> scheduledDateToMicros(const base::Json& v);

// The preference holding the pull bookmark: the newest backend updated_at received.
inline constexpr const char* kJobsPullBookmarkKey = "baltrune_last_jobs_pull";

}  // namespace app
