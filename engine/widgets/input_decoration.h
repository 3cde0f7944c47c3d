// The label, hint, helper, error, icons and fill around a text field or a drop-down.
#pragma once

#include <optional>
#include <string>

#include "engine/core/element.h"
#include "engine/core/geometry.h"

namespace ui {

struct InputDecoration {
  std::string labelText;
  std::string hintText;
  std::string helperText;
  std::optional<std::string> errorText;
  std::string prefixText, suffixText;
  Widget prefixIcon;
  Widget suffixIcon;
  bool filled = false;
  std::optional<Color> fillColor;
  std::optional<BorderRadius> borderRadius;  // an outline when set
  // Neither outline nor underline, whatever the radius: for a field inside something that frames
  // it already, such as a list row's trailing drop-down. A fill still shows.
  bool borderless = false;
  // A focused text field's outline (or underline): none keeps the engine's primary colour.
  std::optional<Color> focusedBorderColor;
  double focusedBorderWidth = 2;
  bool isDense = false;
};

}  // namespace ui
