// The backend id of a job given by its business id.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/services/sync/sync_context.h"
#include "base/future.h"

namespace app {

class JobIdResolver {
 public:
  // A short positive number is first tried as a backend id (the number itself when that lookup
  // fails), then the organization's job with that business id, whose backend id is also written
  // into the local job. None when nothing matches; never fails.
  static base::Future<std::optional<std::int64_t>> supabaseJobIdFromLocalJobId(
      SyncContext ctx, std::string localJobId);
};

}  // namespace app
