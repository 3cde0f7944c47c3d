// Shows a router's page stack through a navigator: every page is a full-screen route named after
// its route and kept by its page key, so pages keep their state while they stay on the stack.
// Routes pushed straight on the navigator (dialogs, sheets, plain pages) sit above the page they
// were opened from.
#pragma once

#include <memory>

#include "engine/core/navigator.h"
#include "engine/router/router_scope.h"

namespace ui {

struct RouterViewProps {
  Key key;
  std::shared_ptr<Router> router;  // the same one for the view's whole life
  // The navigator's key, shared with whatever pops it from outside (the back button).
  GlobalKey<NavigatorState> navigatorKey;
};

// RouterScope, then the router's builder hook around the navigator. Fits App's navigatorBuilder.
Widget RouterView(RouterViewProps props);

}  // namespace ui
