// Circular and linear progress indicators.
#pragma once

#include <optional>

#include "engine/core/element.h"
#include "engine/core/geometry.h"

namespace ui {

struct ProgressProps {
  static constexpr const char* kind = "Progress";
  enum class Shape { circular, linear } shape = Shape::circular;
  Key key;
  std::optional<double> value;  // none: indeterminate (the renderer animates it)
  std::optional<Color> color;
  std::optional<Color> backgroundColor;
  double strokeWidth = 4;
  double minHeight = 4;
};
Widget CircularProgressIndicator(ProgressProps p = {});
Widget LinearProgressIndicator(ProgressProps p = {});

}  // namespace ui
