// What a picker shows in place of its list when reading the clients failed: the failure, its
// detail and a button that reads again.
#pragma once

#include <functional>
#include <string>

#include "engine/core/widget.h"

namespace app {

// Keys: keyPrefix + "-load-error" on the message, keyPrefix + "-retry" on the button.
ui::Widget PickerLoadError(const std::string& keyPrefix, const std::string& message,
                           const std::string& detail, std::function<void()> onRetry);

}  // namespace app
