#include "app/services/time_cards/time_card_job_timer.h"

#include "app/services/timer/active_job_timer_service.h"

namespace app {

namespace {

class AppJobTimer : public TimeCardJobTimer {
 public:
  ActiveJobTimerState state() override { return ActiveJobTimerService::instance().state(); }
  base::Future<void> pause(std::string kind) override {
    return ActiveJobTimerService::instance().pause(std::move(kind));
  }
  base::Future<void> resume() override { return ActiveJobTimerService::instance().resume(); }
};

}  // namespace

std::shared_ptr<TimeCardJobTimer> appJobTimerForTimeCards() {
  return std::make_shared<AppJobTimer>();
}

}  // namespace app
