/*
 * Value helpers for colours, text styles and box constraints; each returns a new value and leaves
 * its object unchanged.
 */
#include "engine/core/geometry.h"

#include <cstdio>

namespace ui {

// Zero-padded to eight digits, alpha first: 0x0a0000ff gives "#0a0000ff".
std::string Color::hex() const {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%08x", static_cast<unsigned>(argb));
  return buf;
}

TextStyle TextStyle::merge(const TextStyle& over) const {
  TextStyle r = *this;
  // Only fields set in over win. The feature list is replaced whole, and an empty one leaves the
  // current list in place.
  if (over.color) r.color = over.color;
  if (over.fontSize) r.fontSize = over.fontSize;
  if (over.fontWeight) r.fontWeight = over.fontWeight;
  if (over.fontFamily) r.fontFamily = over.fontFamily;
  if (over.fontStyle) r.fontStyle = over.fontStyle;
  if (over.letterSpacing) r.letterSpacing = over.letterSpacing;
  if (over.height) r.height = over.height;
  if (over.decoration) r.decoration = over.decoration;
  if (!over.fontFeatures.empty()) r.fontFeatures = over.fontFeatures;
  return r;
}

BoxConstraints BoxConstraints::deflate(const EdgeInsets& e) const {
  // Unbounded stays unbounded, and nothing falls below 0: a width of 30 to 100 less 40 becomes 0
  // to 60.
  auto shrink = [](double v, double by) { return v >= kUnbounded ? v : v - by < 0 ? 0 : v - by; };
  double minW = shrink(minWidth, e.horizontal()), minH = shrink(minHeight, e.vertical());
  double maxW = shrink(maxWidth, e.horizontal()), maxH = shrink(maxHeight, e.vertical());
  // Raises a maximum that is under its minimum, so the range stays valid.
  return {minW, maxW < minW ? minW : maxW, minH, maxH < minH ? minH : maxH};
}

BoxConstraints BoxConstraints::tighten(std::optional<double> width,
                                       std::optional<double> height) const {
  BoxConstraints c = *this;
  // The request passes through the existing limits before it fixes both bounds; a missing
  // dimension keeps its range.
  if (width) c.minWidth = c.maxWidth = constrainWidth(*width);
  if (height) c.minHeight = c.maxHeight = constrainHeight(*height);
  return c;
}

}  // namespace ui
