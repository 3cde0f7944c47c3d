// A drop-down field that opens a menu of its items, under the field where frames are laid out.
#pragma once

#include <functional>
#include <memory>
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
  // When set, the menu starts with this entry, which clears the choice (onChanged gets none).
  Widget noValue;
};
// Tapping opens a menu route with the items; choosing one reports its value. Without a value
// the field shows the hint, else the no-value entry. The decoration's label stands above the frame.
Widget DropdownButton(DropdownProps p);

// Drop-downs of any value type that compares with ==.
template <typename T>
struct DropdownMenuItem {
  T value;
  Widget child;
  bool enabled = true;
};
template <typename T>
struct DropdownButtonProps {
  Key key;
  std::optional<T> value;
  std::vector<DropdownMenuItem<T>> items;
  std::function<void(std::optional<T>)> onChanged;  // none: disabled
  Widget hint;
  InputDecoration decoration;
  bool isExpanded = false;
  std::optional<Color> dropdownColor;
  Widget icon;
  Widget noValue;
};
// DropdownButton<T>({...}); the field's primitive names items by their place in the list.
template <typename T>
Widget DropdownButton(DropdownButtonProps<T> p) {
  auto values = std::make_shared<std::vector<T>>();
  DropdownProps field{.key = std::move(p.key),
                      .hint = std::move(p.hint),
                      .decoration = std::move(p.decoration),
                      .isExpanded = p.isExpanded,
                      .dropdownColor = p.dropdownColor,
                      .icon = std::move(p.icon),
                      .noValue = std::move(p.noValue)};
  for (std::size_t i = 0; i < p.items.size(); ++i) {
    auto& item = p.items[i];
    if (p.value && !field.value && item.value == *p.value) field.value = std::to_string(i);
    field.items.push_back({std::to_string(i), std::move(item.child), item.enabled});
    values->push_back(std::move(item.value));
  }
  if (p.onChanged)
    field.onChanged = [values, onChanged = std::move(p.onChanged)](std::optional<std::string> v) {
      if (!v) return onChanged(std::nullopt);
      onChanged((*values)[std::stoul(*v)]);
    };
  return DropdownButton(std::move(field));
}

}  // namespace ui
