// The engine's Canvas drawn with Cairo (custom paint and charts).
#pragma once

#include <cairo.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/widgets/basic.h"

namespace ui {

class CairoCanvas : public Canvas {
 public:
  explicit CairoCanvas(cairo_t* cr) : cr_(cr) {}
  ~CairoCanvas() override;
  CairoCanvas(const CairoCanvas&) = delete;
  CairoCanvas& operator=(const CairoCanvas&) = delete;
  void drawLine(Offset a, Offset b, const Paint& p) override;
  void drawRect(Rect r, const Paint& p) override;
  void drawCircle(Offset centre, double radius, const Paint& p) override;
  void drawPath(const std::vector<Offset>& points, bool close, const Paint& p) override;
  void drawText(Offset at, const std::string& text, const TextStyle& style) override;
  void drawArc(Rect oval, double startAngle, double sweepAngle, bool useCenter,
               const Paint& p) override;
  void drawRRect(Rect r, double radius, const Paint& p) override;
  void drawImageRect(const CanvasImage& image, Rect dst) override;
  void save() override;
  void restore() override;
  void clipRect(Rect r) override;
  void clipRRect(Rect r, double radius) override;

 private:
  // Fills the current path, or strokes it when the paint has a stroke width.
  void finish(const Paint& p);
  cairo_t* cr_;
  int saved_ = 0;  // restores beyond the saves are ignored, so a painter cannot undo its caller's
};

// Decodes PNG, JPEG or any other format gdk-pixbuf reads; empty when the bytes are not an image.
std::optional<CanvasImage> decodeCanvasImage(const std::vector<std::uint8_t>& bytes);

// Paints painter on a transparent surface of size logical pixels at pixelRatio device pixels each,
// without a window, and encodes it as PNG. Empty when the size is empty or the surface fails.
std::optional<std::vector<std::uint8_t>> renderToPng(Size size, CustomPainter& painter,
                                                     double pixelRatio = 1);
// The same written to a file; false when it cannot be painted or written.
bool renderToPngFile(const std::string& path, Size size, CustomPainter& painter,
                     double pixelRatio = 1);

}  // namespace ui
