// A drop-down field that opens a menu of its items.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/element.h"
#include "engine/core/geometry.h"
#include "engine/widgets/input_decoration.h"

namespace ui {

struct DropdownItem {
  std::string value;
  Widget child;
  bool enabled = true;
};
struct DropdownProps {
  static constexpr const char* kind = "Dropdown";
  Key key;
  std::optional<std::string> value;  // shown only when it is among the items
  std::vector<DropdownItem> items;
  std::function<void(std::optional<std::string>)> onChanged;  // none: disabled
  Widget hint;
  InputDecoration decoration;
  bool isExpanded = false;
  std::optional<Color> dropdownColor;
  Widget icon;
};
// Tapping opens a menu route with the items; choosing one reports its value.
Widget DropdownButton(DropdownProps p);

}  // namespace ui
