#include "app/services/resources/job_resource_service.h"

#include <stdexcept>

namespace app {

JobResourceService& JobResourceService::instance() {
  static JobResourceService service([] { return SyncContext::current(); });
  return service;
}
JobResourceService::JobResourceService(ContextSource context) : context_(std::move(context)) {}

base::Future<std::vector<AssignedResource>> JobResourceService::readLocal(std::string) {
  throw std::logic_error("not built yet");
}
base::Future<void> JobResourceService::writeLocal(std::string, std::vector<AssignedResource>,
                                                  bool) {
  throw std::logic_error("not built yet");
}
base::Future<void> JobResourceService::syncToCloud(std::string, std::vector<AssignedResource>) {
  throw std::logic_error("not built yet");
}
base::Future<void> JobResourceService::replaceTrucks(std::int64_t, std::vector<AssignedResource>) {
  throw std::logic_error("not built yet");
}
base::Future<std::vector<AssignedResource>> JobResourceService::trucksForJob(std::int64_t) {
  throw std::logic_error("not built yet");
}
base::Future<std::vector<AssignedResource>> JobResourceService::loadForJob(std::string) {
  throw std::logic_error("not built yet");
}
base::Future<std::vector<AssignedResource>> JobResourceService::loadCatalog() {
  throw std::logic_error("not built yet");
}
bool JobResourceService::_same(const std::vector<AssignedResource>& a,
                               const std::vector<AssignedResource>& b) {
  return a == b;
}

}  // namespace app
