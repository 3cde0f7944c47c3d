// Popup menus: the menu route showMenu opens, the button that opens one and the region that
// opens one at the pointer.
#pragma once

#include <functional>
#include <memory>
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
  double minWidth = 0;                    // the window still caps it
};
struct MenuOptions {
  std::vector<PopupMenuItem> items;
  std::optional<Offset> position;        // global position for context menus
  std::optional<Color> backgroundColor;  // none: the theme's card colour
  double minWidth = 0;                   // a drop-down's menu is as wide as its field
};
// The top-left of a menu opened under anchor: its laid-out bottom-left, when frames are laid out.
std::optional<Offset> anchorBelow(const Element& anchor);
// Resolves to the chosen value, or none when dismissed. Drop-downs open theirs with it too.
base::Future<std::optional<std::string>> showMenu(BuildContext& context, MenuOptions o);
struct PopupMenuButtonProps {
  Key key;
  std::function<std::vector<PopupMenuItem>(BuildContext&)> itemBuilder;
  std::function<void(const std::string&)> onSelected;
  // Also the button's accessible name; an icon-only button without one is named "More".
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

// Menus of any value type: the menu itself names items by their place in the list.
template <typename T>
struct MenuItem {
  T value;
  Widget child;
  bool enabled = true;
};
namespace detail {
template <typename T>
std::vector<PopupMenuItem> indexedItems(std::vector<MenuItem<T>> items,
                                        const std::shared_ptr<std::vector<T>>& values) {
  std::vector<PopupMenuItem> out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    out.push_back({std::to_string(i), std::move(items[i].child), items[i].enabled});
    values->push_back(std::move(items[i].value));
  }
  return out;
}
}  // namespace detail

template <typename T>
struct TypedMenuOptions {
  std::vector<MenuItem<T>> items;
  std::optional<Offset> position;
  std::optional<Color> backgroundColor;
};
// showMenu<T>(context, {...}): the chosen value, or none when dismissed.
template <typename T>
base::Future<std::optional<T>> showMenu(BuildContext& context, TypedMenuOptions<T> o) {
  auto values = std::make_shared<std::vector<T>>();
  auto chosen = co_await showMenu(context, {.items = detail::indexedItems(std::move(o.items), values),
                                            .position = o.position,
                                            .backgroundColor = o.backgroundColor});
  if (!chosen) co_return std::nullopt;
  co_return (*values)[std::stoul(*chosen)];
}

template <typename T>
struct TypedPopupMenuButtonProps {
  Key key;
  std::function<std::vector<MenuItem<T>>(BuildContext&)> itemBuilder;
  std::function<void(const T&)> onSelected;
  std::string tooltip;
  Widget icon;
  Widget child;
};
template <typename T>
Widget PopupMenuButton(TypedPopupMenuButtonProps<T> p) {
  auto values = std::make_shared<std::vector<T>>();
  return PopupMenuButton(PopupMenuButtonProps{
      .key = std::move(p.key),
      .itemBuilder = [values, build = std::move(p.itemBuilder)](BuildContext& c) {
        values->clear();
        return detail::indexedItems(build(c), values);
      },
      .onSelected = [values, pick = std::move(p.onSelected)](const std::string& v) {
        if (pick) pick((*values)[std::stoul(v)]);
      },
      .tooltip = std::move(p.tooltip),
      .icon = std::move(p.icon),
      .child = std::move(p.child)});
}

template <typename T>
struct TypedContextMenuRegionProps {
  Key key;
  std::function<std::vector<MenuItem<T>>(BuildContext&)> itemBuilder;
  std::function<void(const T&)> onSelected;
  bool openOnLongPress = true;
  Widget child;
};
template <typename T>
Widget ContextMenuRegion(TypedContextMenuRegionProps<T> p) {
  auto values = std::make_shared<std::vector<T>>();
  return ContextMenuRegion(ContextMenuRegionProps{
      .key = std::move(p.key),
      .itemBuilder = [values, build = std::move(p.itemBuilder)](BuildContext& c) {
        values->clear();
        return detail::indexedItems(build(c), values);
      },
      .onSelected = [values, pick = std::move(p.onSelected)](const std::string& v) {
        if (pick) pick((*values)[std::stoul(v)]);
      },
      .openOnLongPress = p.openOnLongPress,
      .child = std::move(p.child)});
}

}  // namespace ui
