/*
 * Finds the nearest RouterScope through the build context and registers a dependency on it; of()
 * turns a missing router into an exception.
 */
#include "engine/router/router_scope.h"

#include <stdexcept>

#include "engine/core/element.h"

namespace ui {

Router* Router::maybeOf(BuildContext& context) {
  const auto* scope = context.dependOnInherited<RouterScope>();
  return scope ? scope->router().get() : nullptr;
}

Router& Router::of(BuildContext& context) {
  if (Router* router = maybeOf(context)) return *router;
  throw std::logic_error("Router.of: no router above this view");
}

}  // namespace ui
