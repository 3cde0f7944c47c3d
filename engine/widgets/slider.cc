/*
 * Builds a slider primitive whose change callback receives the value clamped to the range and
 * rounded to the nearest division.
 */
#include "engine/widgets/slider.h"

#include <algorithm>
#include <cmath>

namespace ui {

double snapSliderValue(const SliderProps& p, double v) {
  v = std::clamp(v, p.min, p.max);
  if (p.divisions && *p.divisions > 0) {
    double step = (p.max - p.min) / *p.divisions;
    // With 0 to 1 in 4 divisions, 0.3 becomes 0.25.
    v = p.min + std::round((v - p.min) / step) * step;
  }
  return v;
}

Widget Slider(SliderProps p) {
  auto cb = p.onChanged;
  auto snapped = p;
  if (cb) p.onChanged = [cb, snapped](double v) { cb(snapSliderValue(snapped, v)); };
  Key key = p.key;
  return makePrimitive(std::move(p), {}, std::move(key));
}

}  // namespace ui
