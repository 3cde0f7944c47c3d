// The page the accounting and payment account screens share: the app bar with its back arrow,
// which leaves the way the route came, over the screen's body.
#pragma once

#include <string>

#include "engine/core/widget.h"

namespace app {

ui::Widget moneySettingsPage(ui::BuildContext& context, const std::string& title,
                             const std::string& backKey, ui::Widget body);

}  // namespace app
