#include "app/services/timer/active_job_timer_service.h"

#include "platform/prefs/preferences.h"

namespace app {

ActiveJobTimerService& ActiveJobTimerService::instance() {
  static ActiveJobTimerService* service = new ActiveJobTimerService();
  return *service;
}

base::Future<void> ActiveJobTimerService::initialize() {
  initialized_ = true;
  co_return;
}

base::Future<void> ActiveJobTimerService::retargetClient(std::string) { co_return; }
base::Future<void> ActiveJobTimerService::stop() {
  state_ = ActiveJobTimerState::idle();
  notifyListeners();
  co_return;
}

void ActiveJobTimerService::resetForTesting(std::shared_ptr<prefs::Preferences> preferences) {
  state_ = ActiveJobTimerState::idle();
  cloudSyncedAt_.reset();
  preferences_ = std::move(preferences);
  cloudWork_ = base::readyFuture();
  initialized_ = false;
}

}  // namespace app
