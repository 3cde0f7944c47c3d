// Popup menus: the menu route showMenu opens, the button that opens one and the region that
// opens one at the pointer.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/future.h"
#include "engine/core/element.h"
#include "engine/core/geometry.h"

namespace ui {

struct PopupMenuItem {
  std::string value;
  Widget child;
  bool enabled = true;
};
// The primitive showMenu puts on its route: a card of rows, at a position for context menus.
struct PopupMenuProps {
  static constexpr const char* kind = "Menu";
  std::optional<Offset> position;
  Color backgroundColor = Colors::white;  // resolved: the theme's card colour
};
struct MenuOptions {
  std::vector<PopupMenuItem> items;
  std::optional<Offset> position;        // global position for context menus
  std::optional<Color> backgroundColor;  // none: the theme's card colour
};
// The top-left of a menu opened under anchor: its laid-out bottom-left, when frames are laid out.
std::optional<Offset> anchorBelow(const Element& anchor);
// Resolves to the chosen value, or none when dismissed. Drop-downs open theirs with it too.
base::Future<std::optional<std::string>> showMenu(BuildContext& context, MenuOptions o);
struct PopupMenuButtonProps {
  Key key;
  std::function<std::vector<PopupMenuItem>(BuildContext&)> itemBuilder;
  std::function<void(const std::string&)> onSelected;
  std::string tooltip;
  Widget icon;
  Widget child;
};
Widget PopupMenuButton(PopupMenuButtonProps p);

// Opens a menu where the pointer is: on a secondary click, and on a long press for touch.
struct ContextMenuRegionProps {
  Key key;
  std::function<std::vector<PopupMenuItem>(BuildContext&)> itemBuilder;
  std::function<void(const std::string&)> onSelected;
  bool openOnLongPress = true;
  Widget child;
};
Widget ContextMenuRegion(ContextMenuRegionProps p);

}  // namespace ui
