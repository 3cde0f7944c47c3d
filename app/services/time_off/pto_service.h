// What the scheduling screens read of time off: the approved leave of the organization's
// technicians over a range of days.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/technicians.h"
#include "app/services/scheduling/technician_leave_index.h"
#include "app/services/sync/sync_context.h"
#include "base/future.h"
#include "base/time.h"

namespace app {

class PtoService {
 public:
  // Approved requests ("approved", "auto_approved") that start on or before `last` and end on or
  // after `first`, latest start first, as leave of the given technicians (the active ones when
  // none are given). Empty without an organization or when the requests cannot be read (logged);
  // a failing read of the active technicians reaches the caller.
  static base::Future<TechnicianLeaveIndex> leaveIndex(
      SyncContext ctx, base::DateTime last, base::DateTime first,
      std::optional<std::vector<TechniciansRow>> technicians = std::nullopt);

  // The local calendar day as "yyyy-MM-dd".
  static std::string _isoDate(const base::DateTime& date);
};

}  // namespace app
