// A message shown when the pointer rests on a widget.
#pragma once

#include <string>

#include "base/clock.h"
#include "engine/core/element.h"
#include "engine/core/pointer.h"

namespace ui {

struct TooltipProps {
  Key key;
  std::string message;
  base::Duration waitDuration = std::chrono::milliseconds(0);
  Widget child;
};
// What a renderer draws for a tooltip; it follows the pointer through its gestures.
struct TooltipPrimitiveProps {
  static constexpr const char* kind = "Tooltip";
  std::string message;
  bool visible = false;  // the pointer has rested on the child for waitDuration
  GestureCallbacks gestures;
};
// While visible, the message is the primitive's second child (slot "message").
Widget Tooltip(TooltipProps p);

}  // namespace ui
