#include "app/services/timer_notification/job_timer_notification_service.h"

namespace app {

JobTimerNotificationService& JobTimerNotificationService::instance() {
  static auto* service = new JobTimerNotificationService();
  return *service;
}
JobTimerNotificationService::JobTimerNotificationService() = default;
base::Future<void> JobTimerNotificationService::initialize() { return base::readyFuture(); }
base::Future<bool> JobTimerNotificationService::ensurePermission() {
  return base::Future<bool>::ready(true);
}
base::Future<void> JobTimerNotificationService::show(const ActiveJobTimerState&) {
  return base::readyFuture();
}
base::Future<void> JobTimerNotificationService::dismiss() { return base::readyFuture(); }
void JobTimerNotificationService::follow(ActiveJobTimerService&) {}
void JobTimerNotificationService::resetForTesting(
    std::shared_ptr<notifications::DesktopNotifications>) {}

JobTimerForegroundService& JobTimerForegroundService::instance() {
  static auto* service = new JobTimerForegroundService();
  return *service;
}
std::string JobTimerForegroundService::deepLinkFromStoredState(const std::optional<std::string>&) {
  return "/";
}
std::string JobTimerForegroundService::title(const ActiveJobTimerState&) { return "Job timer"; }
std::string JobTimerForegroundService::body(const ActiveJobTimerState&, const base::DateTime&) {
  return "";
}

JobTimerLiveActivityService& JobTimerLiveActivityService::instance() {
  static auto* service = new JobTimerLiveActivityService();
  return *service;
}

}  // namespace app
