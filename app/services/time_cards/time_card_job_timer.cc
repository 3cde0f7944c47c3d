#include "app/services/time_cards/time_card_job_timer.h"

#include <stdexcept>

#include "app/services/timer/active_job_timer_service.h"

namespace app {

namespace {

class AppJobTimer : public TimeCardJobTimer {
 public:
  ActiveJobTimerState state() override { return ActiveJobTimerService::instance().state(); }
  // The timer service does not pause or resume on request yet; failing keeps a break from
  // claiming it paused a timer that still runs.
  base::Future<void> pause(std::string) override {
    throw std::logic_error("The job timer cannot be paused from the time card yet.");
  }
  base::Future<void> resume() override {
    throw std::logic_error("The job timer cannot be resumed from the time card yet.");
  }
};

}  // namespace

std::shared_ptr<TimeCardJobTimer> appJobTimerForTimeCards() {
  return std::make_shared<AppJobTimer>();
}

}  // namespace app
