// Chips: choice, filter, action and input chips in one widget.
#pragma once

#include <functional>
#include <optional>

#include "engine/core/element.h"
#include "engine/core/geometry.h"
#include "engine/core/pointer.h"

namespace ui {

struct ChipProps {
  Key key;
  Widget label;
  Widget avatar;
  bool selected = false;
  std::function<void(bool)> onSelected;  // choice and filter chips
  std::function<void()> onPressed;       // action chips
  std::function<void()> onDeleted;       // input chips
  std::optional<Color> backgroundColor;
  std::optional<Color> selectedColor;
  std::optional<Color> borderColor;  // none: the theme's outline
  // A disabled chip takes no taps (nor deletes) and shows the theme's disabled colours.
  bool enabled = true;
};
// What a renderer draws for a chip: its colours resolved for its state.
struct ChipPrimitiveProps {
  static constexpr const char* kind = "Chip";
  bool selected = false;
  bool enabled = true;
  Color backgroundColor = Colors::transparent;
  Color borderColor;
  GestureCallbacks gestures;
};
Widget Chip(ChipProps p);

}  // namespace ui
