#include "app/services/timer/active_job_timer_service.h"

namespace app {

ActiveJobTimerService& ActiveJobTimerService::instance() {
  static ActiveJobTimerService* service = new ActiveJobTimerService();
  return *service;
}

base::Future<void> ActiveJobTimerService::initialize() {
  initialized_ = true;
  co_return;
}

}  // namespace app
