// Makes the mouse's back button go back one page, as the system's back gesture would: the root
// navigator pops what is on top unless that page's pop guard refuses. Presses still reach the
// views below.
#pragma once

#include "engine/core/navigator.h"
#include "engine/core/widget.h"

namespace app {

struct MouseBackButtonProps {
  ui::Key key;
  ui::GlobalKey<ui::NavigatorState> navigatorKey;  // the root navigator's
  ui::Widget child;
};
ui::Widget MouseBackButton(MouseBackButtonProps props);

}  // namespace app
