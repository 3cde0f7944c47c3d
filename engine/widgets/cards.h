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
  Key key;
  std::optional<Color> color;  // none: the theme's card colour
  double elevation = 1;
  BorderRadius borderRadius = BorderRadius::circular(12);
  EdgeInsets margin = EdgeInsets::all(4);
  Widget child;
};
// What a renderer draws for a card: its colour resolved against the theme.
struct CardPrimitiveProps {
  static constexpr const char* kind = "Card";
  Color color;
  double elevation = 1;
  BorderRadius borderRadius;
  EdgeInsets margin;
};
Widget Card(CardProps p);

struct ListTileProps {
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
};
// What a renderer draws for a list tile; its gestures are the tile's callbacks while enabled.
struct ListTilePrimitiveProps {
  static constexpr const char* kind = "ListTile";
  bool dense = false;
  bool isThreeLine = false;
  bool enabled = true;
  bool selected = false;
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
