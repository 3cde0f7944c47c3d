#include "engine/layout/cairo_canvas.h"

#include <pango/pangocairo.h>

#include <cmath>

#include "engine/layout/text_pango.h"

namespace ui {
namespace {

void setColour(cairo_t* cr, Color c) {
  cairo_set_source_rgba(cr, c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0, c.opacity());
}

}  // namespace

void CairoCanvas::finish(const Paint& p) {
  setColour(cr_, p.color);
  if (p.strokeWidth > 0) {
    cairo_set_line_width(cr_, p.strokeWidth);
    cairo_stroke(cr_);
  } else {
    cairo_fill(cr_);
  }
}

void CairoCanvas::drawLine(Offset a, Offset b, const Paint& p) {
  cairo_new_path(cr_);
  cairo_move_to(cr_, a.dx, a.dy);
  cairo_line_to(cr_, b.dx, b.dy);
  // A line has no inside: a zero width still draws a hairline.
  Paint stroke = p;
  if (stroke.strokeWidth <= 0) stroke.strokeWidth = 1;
  finish(stroke);
}

void CairoCanvas::drawRect(Rect r, const Paint& p) {
  cairo_new_path(cr_);
  cairo_rectangle(cr_, r.left, r.top, r.width, r.height);
  finish(p);
}

void CairoCanvas::drawCircle(Offset c, double radius, const Paint& p) {
  cairo_new_path(cr_);
  cairo_arc(cr_, c.dx, c.dy, radius, 0, 2 * M_PI);
  finish(p);
}

void CairoCanvas::drawPath(const std::vector<Offset>& points, bool close, const Paint& p) {
  if (points.empty()) return;
  cairo_new_path(cr_);
  cairo_move_to(cr_, points[0].dx, points[0].dy);
  for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].dx, points[i].dy);
  if (close) cairo_close_path(cr_);
  finish(p);
}

void CairoCanvas::drawText(Offset at, const std::string& text, const TextStyle& style) {
  PangoLayout* layout = pango_cairo_create_layout(cr_);
  pango_layout_set_text(layout, text.c_str(), int(text.size()));
  PangoFontDescription* font = fontFor(style);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  setColour(cr_, style.color.value_or(Colors::black));
  cairo_move_to(cr_, at.dx, at.dy);
  pango_cairo_show_layout(cr_, layout);
  g_object_unref(layout);
}

}  // namespace ui
