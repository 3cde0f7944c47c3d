// The machine record a build becomes. Finding and linking machines by VIN or serial is not built
// yet: every build answers none, and callers carry on without a machine.
#pragma once

#include <optional>

#include "app/models/build_order.h"
#include "app/services/machines/machine_records.h"
#include "base/future.h"

namespace app {

class MachineService {
 public:
  static MachineService& instance();

  base::Future<std::optional<MachineRecord>> ensureForBuildOrder(BuildOrder order);
};

}  // namespace app
