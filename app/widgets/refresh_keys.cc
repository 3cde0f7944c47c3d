/*
 * Wraps a page's content in a refresh indicator around a focus node, and after each call checks
 * whether the focus must be brought back.
 */
#include "app/widgets/refresh_keys.h"

#include "engine/core/binding.h"
#include "engine/core/focus_widgets.h"
#include "engine/core/navigator.h"
#include "engine/widgets/scroll.h"

namespace app {

using namespace ui;

Widget RefreshKeys(BuildContext& context, RefreshKeysProps p) {
  // Held weakly because the callback runs after the frame, when the page may be gone; taken before
  // the node is moved out of the props below.
  std::weak_ptr<FocusNode> weak = p.focusNode;
  std::weak_ptr<Route> route;
  if (ModalRoute* r = ModalRoute::of(context)) route = r->shared_from_this();
  Binding::instance().addPostFrameCallback([weak, route] {
    auto node = weak.lock();
    auto shown = route.lock();
    if (shown && !shown->isCurrent()) return;
    // Asks for focus only when nothing holds it, so a rebuild does not pull it from a field in
    // use.
    if (node && node->context() && !Binding::instance().focusManager().primaryFocus())
      node->requestFocus();
  });
  return RefreshIndicator({.key = std::move(p.key),
                           .onRefresh = std::move(p.onRefresh),
                           .child = Focus({.focusNode = std::move(p.focusNode),
                                           .autofocus = true,
                                           .child = std::move(p.child)})});
}

}  // namespace app
