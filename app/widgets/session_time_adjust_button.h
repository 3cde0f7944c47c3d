// "Adjust" on a closed session card for users who may not fix clocks: opens the time adjustments
// screen for the session and runs onAdjusted when it closes, whatever happened there.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/core/key.h"
#include "engine/core/widget.h"

namespace app {

struct SessionTimeAdjustButtonProps {
  ui::Key key;
  std::string sessionId;
  std::string jobId;
  std::optional<std::int64_t> currentDurationMs;
  std::function<void()> onAdjusted;
};
ui::Widget SessionTimeAdjustButton(SessionTimeAdjustButtonProps p);

}  // namespace app
