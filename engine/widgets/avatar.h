// A round avatar: a picture, else initials, else a person icon, on a tinted circle.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/element.h"
#include "engine/core/geometry.h"
#include "engine/widgets/text.h"

namespace ui {

struct CircleAvatarProps {
  Key key;
  double radius = 20;
  std::optional<Color> backgroundColor;  // none: a tint of the theme's primary
  std::optional<Color> foregroundColor;  // none: the theme's primary
  // Covers the circle once loaded; while it loads or when it fails, the rest shows.
  std::optional<ImageSource> backgroundImage;
  std::string initials;  // e.g. initialsOf(name)
  Widget child;          // instead of the initials
  // Sits on the circle's bottom-right edge (a camera or status mark); the avatar keeps its size
  // and the badge may reach past it.
  Widget badge;
};
// Without an image, child or initials, a person icon stands in.
Widget CircleAvatar(CircleAvatarProps p);

// The first letters of the first and last words, in capitals ("ann de la cruz" gives "AC");
// empty for a name with no letters.
std::string initialsOf(std::string_view name, int count = 2);

}  // namespace ui
