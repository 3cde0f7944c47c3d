#include "app/services/resources/capacity_service.h"

#include <stdexcept>

namespace app {

base::Future<std::vector<base::Json>> CapacityService::listResources(SyncContext, bool,
                                                                     std::optional<std::string>) {
  throw std::logic_error("not built yet");
}
base::Future<std::vector<AssignedResource>> CapacityService::resourcesAssignedToJob(SyncContext,
                                                                                    std::int64_t) {
  throw std::logic_error("not built yet");
}
base::Future<void> CapacityService::replaceResourceRequirements(SyncContext, std::int64_t,
                                                                std::vector<std::int64_t>) {
  throw std::logic_error("not built yet");
}
std::string CapacityService::labelForType(const std::string&) {
  throw std::logic_error("not built yet");
}
base::Future<std::vector<base::Json>> FleetVehicleService::listFleet(SyncContext) {
  throw std::logic_error("not built yet");
}
std::string FleetVehicleService::displayLabel(const base::Json&) {
  throw std::logic_error("not built yet");
}

}  // namespace app
