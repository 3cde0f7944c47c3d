// Badges: a small label (a count) or a dot on the top end corner of a widget.
#pragma once

#include <optional>

#include "engine/core/element.h"
#include "engine/core/geometry.h"

namespace ui {

struct BadgeProps {
  Key key;
  Widget label;                          // none: a small dot
  bool isLabelVisible = true;            // false: the child alone
  std::optional<Color> backgroundColor;  // none: the theme's error colour
  std::optional<Color> textColor;        // none: the theme's on-error colour
  Widget child;
};

struct BadgeCountProps {
  Key key;
  int count = 0;
  int maxCount = 999;  // more shows as "999+"
  bool isLabelVisible = true;
  std::optional<Color> backgroundColor;
  std::optional<Color> textColor;
  Widget child;
};

// The class offers the counting form: Badge::count({.count = 3, .child = ...}).
class Badge {
 public:
  static Widget count(BadgeCountProps p);
};
Widget Badge(BadgeProps p);

}  // namespace ui
