/*
 * Builds an SVG drawing as text: shape calls append elements to body_ in call order, so later
 * shapes paint over earlier ones. Lines, rectangles, circles, paths and arcs write their geometry
 * and leave the tag open for paintAttrs, which adds the colour and closes it. A clip puts its
 * shape in defs_ and opens a group in body_; restore closes groups back to the depth that save
 * recorded. svg wraps both strings in one element and leaves them unchanged.
 */
#include "engine/render_html/svg_canvas.h"

#include <cmath>
#include <numbers>

#include "engine/render_html/html_writer.h"

namespace ui::html {

namespace {

std::string n(double v) {
  return cssNumber(v);
}

}  // namespace

// Must follow an element whose tag is still open, since it ends with "/>". A positive strokeWidth
// means outline without fill; zero or less means fill without outline.
void SvgCanvas::paintAttrs(const Paint& p, bool openPath) {
  // Colour is written opaque and its alpha goes into a separate opacity attribute, left out at
  // 255, so transparency is applied once.
  const std::string colour = cssColor(p.color.withAlpha(255));
  const std::string alpha = n(p.color.opacity());
  if (p.strokeWidth > 0) {
    body_ += " fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"" + n(p.strokeWidth) + "\"";
    if (p.color.alpha() != 255) body_ += " stroke-opacity=\"" + alpha + "\"";
    if (p.cap == StrokeCap::round) body_ += " stroke-linecap=\"round\" stroke-linejoin=\"round\"";
    if (p.cap == StrokeCap::square) body_ += " stroke-linecap=\"square\"";
  } else {
    (void)openPath;
    body_ += " fill=\"" + colour + "\"";
    if (p.color.alpha() != 255) body_ += " fill-opacity=\"" + alpha + "\"";
  }
  body_ += "/>";
}

void SvgCanvas::drawLine(Offset a, Offset b, const Paint& p) {
  Paint stroke = p;
  // A line has no area to fill, so a width of zero or less becomes 1; otherwise paintAttrs would
  // choose a fill and nothing would show.
  if (stroke.strokeWidth <= 0) stroke.strokeWidth = 1;
  body_ += "<line x1=\"" + n(a.dx) + "\" y1=\"" + n(a.dy) + "\" x2=\"" + n(b.dx) + "\" y2=\"" + n(b.dy) + "\"";
  paintAttrs(stroke, true);
}

void SvgCanvas::drawRect(Rect r, const Paint& p) {
  body_ += "<rect x=\"" + n(r.left) + "\" y=\"" + n(r.top) + "\" width=\"" + n(std::max(0.0, r.width)) +
           "\" height=\"" + n(std::max(0.0, r.height)) + "\"";
  paintAttrs(p, false);
}

void SvgCanvas::drawRRect(Rect r, double radius, const Paint& p) {
  // Caps the radius at half the shorter side, then at zero from below: radius 8 on a 10 by 40
  // rectangle becomes 5, and a negative width gives 0.
  radius = std::max(0.0, std::min({radius, r.width / 2, r.height / 2}));
  body_ += "<rect x=\"" + n(r.left) + "\" y=\"" + n(r.top) + "\" width=\"" + n(std::max(0.0, r.width)) +
           "\" height=\"" + n(std::max(0.0, r.height)) + "\" rx=\"" + n(radius) + "\"";
  paintAttrs(p, false);
}

void SvgCanvas::drawCircle(Offset c, double radius, const Paint& p) {
  body_ += "<circle cx=\"" + n(c.dx) + "\" cy=\"" + n(c.dy) + "\" r=\"" + n(std::max(0.0, radius)) + "\"";
  paintAttrs(p, false);
}

void SvgCanvas::drawPath(const std::vector<Offset>& points, bool close, const Paint& p) {
  // Returns before the tag is opened, so an empty list leaves no half-written element in body_.
  if (points.empty()) return;
  body_ += "<path d=\"";
  for (std::size_t i = 0; i < points.size(); ++i)
    body_ += (i ? "L" : "M") + n(points[i].dx) + " " + n(points[i].dy);
  if (close) body_ += "Z";
  body_ += "\"";
  paintAttrs(p, !close);
}

void SvgCanvas::drawText(Offset at, const std::string& text, const TextStyle& style) {
  // The hanging baseline makes y the top of the text instead of the line the letters stand on.
  body_ += "<text x=\"" + n(at.dx) + "\" y=\"" + n(at.dy) + "\" dominant-baseline=\"hanging\" font-size=\"" +
           n(style.fontSize.value_or(14)) + "\"";
  if (style.fontWeight) body_ += " font-weight=\"" + std::to_string(*style.fontWeight) + "\"";
  Color c = style.color.value_or(Colors::black);
  body_ += " fill=\"" + cssColor(c.withAlpha(255)) + "\"";
  if (c.alpha() != 255) body_ += " fill-opacity=\"" + n(c.opacity()) + "\"";
  body_ += ">";
  // Text goes through escaping because it lands between tags, where a raw "<" would start an
  // element.
  appendEscaped(body_, text);
  body_ += "</text>";
}

// Angles are in radians. An oval of 60 by 40 at the origin with start 0 and sweep pi/2 runs from
// (60, 20) to (30, 40), with large 0 and clockwise 1.
void SvgCanvas::drawArc(Rect oval, double start, double sweep, bool useCenter, const Paint& p) {
  const double rx = oval.width / 2, ry = oval.height / 2;
  const double cx = oval.left + rx, cy = oval.top + ry;
  if (rx <= 0 || ry <= 0 || sweep == 0) return;
  constexpr double kTurn = 2 * std::numbers::pi;
  // A full turn starts and ends at the same point, and SVG draws nothing for such an arc, so an
  // ellipse stands in. The tolerance catches sums of slices that fall just short of a turn.
  if (std::abs(sweep) >= kTurn - 1e-9) {
    body_ += "<ellipse cx=\"" + n(cx) + "\" cy=\"" + n(cy) + "\" rx=\"" + n(rx) + "\" ry=\"" + n(ry) + "\"";
    paintAttrs(p, false);
    return;
  }
  const double end = start + sweep;
  const double x0 = cx + rx * std::cos(start), y0 = cy + ry * std::sin(start);
  const double x1 = cx + rx * std::cos(end), y1 = cy + ry * std::sin(end);
  const int large = std::abs(sweep) > std::numbers::pi ? 1 : 0;
  // SVG's y axis points down, so a positive sweep runs clockwise on screen.
  const int clockwise = sweep > 0 ? 1 : 0;
  body_ += "<path d=\"";
  if (useCenter) body_ += "M" + n(cx) + " " + n(cy) + "L" + n(x0) + " " + n(y0);
  else body_ += "M" + n(x0) + " " + n(y0);
  body_ += "A" + n(rx) + " " + n(ry) + " 0 " + std::to_string(large) + " " + std::to_string(clockwise) + " " +
           n(x1) + " " + n(y1);
  // With useCenter, Z draws the second radius back to the centre; for a filled arc without it, Z
  // closes along the chord.
  if (useCenter || p.strokeWidth <= 0) body_ += "Z";
  body_ += "\"";
  paintAttrs(p, !useCenter);
}

void SvgCanvas::drawImageRect(const CanvasImage& image, Rect dst) {
  (void)image, (void)dst;
}

void SvgCanvas::save() {
  // Stores the total depth, not a count since the last save: a save at depth 1 followed by two
  // clips makes restore write two closing tags, back to 1.
  saved_.push_back(openGroups_);
}

void SvgCanvas::restore() {
  // A restore without a matching save does nothing, so clips made outside a save stay open until
  // svg closes them.
  if (saved_.empty()) return;
  int to = saved_.back();
  saved_.pop_back();
  for (; openGroups_ > to; --openGroups_) body_ += "</g>";
}

void SvgCanvas::clip(const std::string& shape) {
  const std::string id = "k" + std::to_string(++clips_);
  defs_ += "<clipPath id=\"" + id + "\">" + shape + "</clipPath>";
  body_ += "<g clip-path=\"url(#" + id + ")\">";
  ++openGroups_;
}

void SvgCanvas::clipRect(Rect r) {
  clip("<rect x=\"" + n(r.left) + "\" y=\"" + n(r.top) + "\" width=\"" + n(r.width) + "\" height=\"" +
       n(r.height) + "\"/>");
}

void SvgCanvas::clipRRect(Rect r, double radius) {
  clip("<rect x=\"" + n(r.left) + "\" y=\"" + n(r.top) + "\" width=\"" + n(r.width) + "\" height=\"" +
       n(r.height) + "\" rx=\"" + n(radius) + "\"/>");
}

std::string SvgCanvas::svg(Size size, bool fillWidth) const {
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\"";
  out += fillWidth ? " width=\"100%\"" : " width=\"" + n(size.width) + "\"";
  out += " height=\"" + n(size.height) + "\"";
  if (!fillWidth) out += " viewBox=\"0 0 " + n(size.width) + " " + n(size.height) + "\"";
  out += " aria-hidden=\"true\">";
  if (!defs_.empty()) out += "<defs>" + defs_ + "</defs>";
  out += body_;
  // Closes groups still open in the output alone; body_ and openGroups_ stay as they are, so
  // drawing can go on after this call.
  for (int i = 0; i < openGroups_; ++i) out += "</g>";
  out += "</svg>";
  return out;
}

}  // namespace ui::html
