#include "app/services/scheduling/next_opening_service.h"

#include "app/services/jobs/job_id_resolver.h"
#include "app/services/scheduling/scheduling_service.h"

namespace app {

NextOpeningService& NextOpeningService::instance() {
  static NextOpeningService service(Hooks{
      .updateScheduledDate =
          [](std::string jobId, base::DateTime start) {
            return SchedulingService::instance().updateScheduledDate(std::move(jobId), start);
          },
      .resolveJobId =
          [](std::string jobId) {
            return JobIdResolver::instance().supabaseJobIdFromLocalJobId(std::move(jobId));
          },
      .replaceTechnicianAssignment =
          [](std::int64_t jobId, std::int64_t technicianId) {
            return SchedulingService::instance().replaceTechnicianAssignment(jobId, technicianId);
          },
  });
  return service;
}

NextOpeningService::NextOpeningService(Hooks hooks) : hooks_(std::move(hooks)) {}

base::Future<void> NextOpeningService::applyToJob(std::string jobId, NextOpening opening) {
  co_await hooks_.updateScheduledDate(jobId, opening.start);
  const std::optional<std::int64_t> backendId = co_await hooks_.resolveJobId(jobId);
  if (!backendId) co_return;
  co_await hooks_.replaceTechnicianAssignment(*backendId, opening.technicianId);
}

}  // namespace app
