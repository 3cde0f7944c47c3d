// A tappable surface for rows and cards: a tint while the pointer is over it and a stronger one
// while it is pressed, within its corner radius, and a hand cursor.
#pragma once

#include <functional>
#include <optional>

#include "engine/core/element.h"
#include "engine/core/geometry.h"
#include "engine/core/pointer.h"

namespace ui {

struct InkWellProps {
  Key key;
  std::function<void()> onTap;
  std::function<void()> onDoubleTap;
  std::function<void()> onLongPress;
  std::function<void(bool)> onHover;      // the pointer came in (true) or left (false)
  std::optional<Color> hoverColor;      // none: the theme's on-surface at 8 %
  std::optional<Color> highlightColor;  // none: the theme's on-surface at 12 %
  BorderRadius borderRadius;
  Widget child;
};

// What a renderer draws: the child under the overlay colour of the current state. `clickable`
// asks for the hand cursor ("pointer").
struct InkWellPrimitiveProps {
  static constexpr const char* kind = "InkWell";
  bool hovered = false;
  bool pressed = false;
  bool clickable = false;                      // it has a tap, double-tap or long-press handler
  Color overlayColor = Colors::transparent;    // for the current state
  BorderRadius borderRadius;
  GestureCallbacks gestures;
};

// Without a tap, double-tap or long-press handler it neither highlights nor shows the hand.
Widget InkWell(InkWellProps p);

}  // namespace ui
