// Checkboxes, switches and radio buttons: one Toggle primitive of three types.
#pragma once

#include <any>
#include <functional>
#include <optional>

#include "engine/core/element.h"
#include "engine/core/geometry.h"
#include "engine/core/pointer.h"

namespace ui {

struct ToggleProps {
  static constexpr const char* kind = "Toggle";
  enum class Type { checkbox, switch_, radio } type = Type::checkbox;
  std::optional<bool> value;  // checkbox may be tristate (none)
  bool enabled = true;
  std::optional<Color> activeColor;
  // The theme's colours for a control that is off, an off switch's track and a disabled
  // control; none: the light theme's.
  std::optional<Color> inactiveColor;
  std::optional<Color> trackColor;
  std::optional<Color> disabledColor;
  GestureCallbacks gestures;
};
struct CheckboxProps {
  Key key;
  std::optional<bool> value = false;
  std::function<void(std::optional<bool>)> onChanged;
  bool tristate = false;
  std::optional<Color> activeColor;
};
Widget Checkbox(CheckboxProps p);
struct SwitchProps {
  Key key;
  bool value = false;
  std::function<void(bool)> onChanged;
  std::optional<Color> activeColor;
};
Widget Switch(SwitchProps p);
// Selected when value == groupValue; tapping reports value.
struct RadioProps {
  Key key;
  std::any value;
  bool selected = false;
  std::function<void()> onSelected;
  std::optional<Color> activeColor;
};
Widget Radio(RadioProps p);

}  // namespace ui
