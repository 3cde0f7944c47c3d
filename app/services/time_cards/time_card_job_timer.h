// The app's job timer as the time card sees it.
#pragma once

#include <memory>

#include "app/services/time_cards/time_card_service.h"

namespace app {

std::shared_ptr<TimeCardJobTimer> appJobTimerForTimeCards();

}  // namespace app
