#include "app/services/recording/job_recording_service.h"

namespace app {

JobRecordingService& JobRecordingService::instance() {
  static JobRecordingService* service = new JobRecordingService();
  return *service;
}

sqlite::Row unplannedLocalJobRow(const std::string&, const std::string&, const base::DateTime&,
                                 const std::string&, const std::string&) {
  throw std::logic_error("not built yet");
}
std::string unplannedJobTitle(const base::DateTime&) { throw std::logic_error("not built yet"); }

base::Future<RecordedJob> JobRecordingService::createUnplannedJob(std::optional<std::string>) {
  throw RecordingStateError("not built yet");
  co_return RecordedJob{};
}
base::Future<void> JobRecordingService::assignClient(std::string, std::string) {
  throw RecordingStateError("not built yet");
  co_return;
}
base::Future<std::string> JobRecordingService::_resolveOrganizationId() {
  throw RecordingStateError("not built yet");
  co_return std::string();
}
base::Future<std::string> JobRecordingService::_allocateJobId() {
  throw RecordingStateError("not built yet");
  co_return std::string();
}
void JobRecordingService::pushInBackground(std::string, std::string) {}

}  // namespace app
