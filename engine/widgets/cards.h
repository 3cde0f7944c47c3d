// Cards, list tiles, expansion tiles and dividers.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "engine/core/element.h"
#include "engine/core/geometry.h"
#include "engine/core/pointer.h"

namespace ui {

struct CardProps {
  static constexpr const char* kind = "Card";
  Key key;
  std::optional<Color> color;  // resolved: the theme's card colour when unset
  double elevation = 1;
  BorderRadius borderRadius = BorderRadius::circular(12);
  EdgeInsets margin = EdgeInsets::all(4);
  Widget child;
};
Widget Card(CardProps p);

struct ListTileProps {
  static constexpr const char* kind = "ListTile";
  Key key;
  Widget leading;
  Widget title;
  Widget subtitle;
  Widget trailing;
  bool dense = false;
  bool isThreeLine = false;
  bool enabled = true;
  bool selected = false;
  std::function<void()> onTap;
  std::function<void()> onLongPress;
  GestureCallbacks gestures;
};
Widget ListTile(ListTileProps p);

struct ExpansionTileProps {
  Key key;  // a stable key keeps the open state when the list changes
  Widget title;
  Widget subtitle;
  Widget leading;
  bool initiallyExpanded = false;
  std::function<void(bool)> onExpansionChanged;
  std::vector<Widget> children;
};
Widget ExpansionTile(ExpansionTileProps p);

struct DividerProps {
  static constexpr const char* kind = "Divider";
  Key key;
  double height = 16;
  double thickness = 1;
  std::optional<Color> color;
  Axis axis = Axis::horizontal;
};
Widget Divider(DividerProps p = {});

}  // namespace ui
