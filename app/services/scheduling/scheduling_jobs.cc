#include "app/services/scheduling/scheduling_service.h"

namespace app {

base::Future<void> SchedulingService::replaceTechnicianAssignment(std::int64_t, std::int64_t) {
  co_return;
}
base::Future<std::optional<std::int64_t>> SchedulingService::resolveSupabaseJobId(std::string) {
  co_return std::nullopt;
}
base::Future<void> SchedulingService::updateJobStatus(std::string, std::string) { co_return; }
base::Future<void> SchedulingService::updateScheduledDate(std::string, base::DateTime,
                                                          std::optional<std::string>) {
  co_return;
}
base::Future<std::set<base::DateTime>> SchedulingService::getDaysWithJobs(base::DateTime,
                                                                          base::DateTime) {
  co_return std::set<base::DateTime>{};
}
bool SchedulingService::shouldPromoteToScheduled(const std::string&) { return false; }
base::Future<void> SchedulingService::_pushJobStatusToCloud(std::string, std::string) {
  co_return;
}
base::Future<void> SchedulingService::_pushScheduledDateToCloud(std::string, base::DateTime,
                                                                std::optional<std::string>) {
  co_return;
}

}  // namespace app
