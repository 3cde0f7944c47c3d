// A canvas that writes SVG: custom painting and charts drawn in the browser at any zoom.
#pragma once

#include <string>
#include <vector>

#include "engine/widgets/basic.h"

namespace ui::html {

class SvgCanvas : public Canvas {
 public:
  void drawLine(Offset a, Offset b, const Paint& p) override;
  void drawRect(Rect r, const Paint& p) override;
  void drawCircle(Offset centre, double radius, const Paint& p) override;
  void drawPath(const std::vector<Offset>& points, bool close, const Paint& p) override;
  void drawText(Offset at, const std::string& text, const TextStyle& style) override;
  void drawArc(Rect oval, double startAngle, double sweepAngle, bool useCenter,
               const Paint& p) override;
  void drawRRect(Rect r, double radius, const Paint& p) override;
  // Pixels are not carried over (no painter of ours draws images into a chart).
  void drawImageRect(const CanvasImage& image, Rect dst) override;
  void save() override;
  void restore() override;
  void clipRect(Rect r) override;
  void clipRRect(Rect r, double radius) override;

  // The drawing as one <svg> element of size; fillWidth stretches it to its box's width.
  std::string svg(Size size, bool fillWidth) const;

 private:
  void paintAttrs(const Paint& p, bool openPath);
  void clip(const std::string& shape);

  std::string body_;
  std::string defs_;
  int clips_ = 0;
  // Groups opened by clips since each save.
  std::vector<int> saved_;
  int openGroups_ = 0;
};

}  // namespace ui::html
