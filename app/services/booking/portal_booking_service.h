// The appointment requests that reach an organization from its customers, as staff see them.
#pragma once

#include <vector>

#include "base/future.h"
#include "base/json.h"

namespace app {

class PortalBookingService {
 public:
  static PortalBookingService& instance();

  // Every request row of the current organization (column maps), newest first, whatever its
  // status; none without an organization. Backend failures reach the caller.
  base::Future<std::vector<base::Json>> listPendingForOrg();

 private:
  PortalBookingService() = default;
};

}  // namespace app
