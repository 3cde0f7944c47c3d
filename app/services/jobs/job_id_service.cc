#include "app/services/jobs/job_id_service.h"

#include <stdexcept>

#include "app/services/identity/auth_service.h"
#include "app/services/jobs/job_id_resolver.h"

namespace app {

JobIdService& JobIdService::instance() {
  static JobIdService service(&JobIdResolver::appContext,
                              [] { return AuthService::instance().canManageOrganization(); });
  return service;
}

JobIdService::JobIdService(ContextSource context, std::function<bool()> canManageOrganization)
    : context_(std::move(context)), canManageOrganization_(std::move(canManageOrganization)) {}

base::Future<JobIdSettings> JobIdService::getSettings(bool) { co_return JobIdSettings{}; }
base::Future<std::string> JobIdService::suggestNextJobId() {
  throw std::logic_error("not built yet");
  co_return "";
}
base::Future<bool> JobIdService::isJobIdTaken(std::string) { co_return false; }
base::Future<void> JobIdService::recordAllocatedJobId(std::string) { co_return; }
base::Future<std::optional<std::string>> JobIdService::saveSettings(JobIdSettings) {
  co_return std::string("not built yet");
}
std::string JobIdService::format(const JobIdSettings& s, std::int64_t n) {
  return s.prefix + std::to_string(n);
}
std::optional<std::int64_t> JobIdService::parseSequence(const std::string&, const std::string&) {
  return std::nullopt;
}
JobIdSettings JobIdService::_settingsFromRow(const base::Json&) { return {}; }
base::Future<std::int64_t> JobIdService::_highestMatchingSequence(std::string) { co_return 0; }

}  // namespace app
