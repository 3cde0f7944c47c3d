// A slider over a range, optionally in divisions.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/core/element.h"
#include "engine/core/geometry.h"

namespace ui {

struct SliderProps {
  static constexpr const char* kind = "Slider";
  Key key;
  double value = 0;
  double min = 0;
  double max = 1;
  std::optional<int> divisions;
  std::string label;
  std::function<void(double)> onChanged;
  std::function<void(double)> onChangeEnd;
  std::optional<Color> activeColor;
};
// Values snap to divisions; onChanged(v) is how renderers and tests move it.
Widget Slider(SliderProps p);
double snapSliderValue(const SliderProps& p, double v);

}  // namespace ui
