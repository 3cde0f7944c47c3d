// The engine's Canvas drawn with Cairo (custom paint and charts).
#pragma once

#include <cairo.h>

#include "engine/widgets/basic.h"

namespace ui {

class CairoCanvas : public Canvas {
 public:
  explicit CairoCanvas(cairo_t* cr) : cr_(cr) {}
  void drawLine(Offset a, Offset b, const Paint& p) override;
  void drawRect(Rect r, const Paint& p) override;
  void drawCircle(Offset centre, double radius, const Paint& p) override;
  void drawPath(const std::vector<Offset>& points, bool close, const Paint& p) override;
  void drawText(Offset at, const std::string& text, const TextStyle& style) override;

 private:
  // Fills the current path, or strokes it when the paint has a stroke width.
  void finish(const Paint& p);
  cairo_t* cr_;
};

}  // namespace ui
