// The state of the screen a context belongs to, for async work started from a plain context
// (a static operation, a builder's callback) that must look again after each wait whether that
// screen is still shown and read its context afresh.
#pragma once

#include <memory>

#include "engine/core/element.h"
#include "engine/core/widget.h"

namespace ui {

// The context's own state, else its nearest ancestor's; empty without either.
inline std::weak_ptr<StateBase> askingState(BuildContext& context) {
  if (auto* own = dynamic_cast<StatefulElement*>(&context.element())) return own->sharedState();
  if (auto* state = context.findAncestorState<StateBase>()) return state->weak_from_this();
  return {};
}

// Whether the context stands in a route that has been popped or removed.
bool inRouteThatIsGoing(BuildContext& context);

// The state while its screen still shows, else null: once unmounted, and from the moment its
// route is popped or removed (the route's widgets stand until the next frame, or through its
// exit transition, and work that lands in between must not act on a screen that is going).
inline std::shared_ptr<StateBase> shownState(const std::weak_ptr<StateBase>& weak) {
  auto state = weak.lock();
  if (!state || !state->mounted() || inRouteThatIsGoing(state->context())) return nullptr;
  return state;
}

}  // namespace ui
