#include "app/services/machines/machine_service.h"

namespace app {

MachineService& MachineService::instance() {
  static MachineService service;
  return service;
}

base::Future<std::optional<MachineRecord>> MachineService::ensureForBuildOrder(BuildOrder) {
  co_return std::nullopt;
}

}  // namespace app
