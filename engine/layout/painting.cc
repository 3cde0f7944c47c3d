#include "engine/layout/painting.h"

#include <algorithm>
#include <cmath>

namespace ui::painting {

void setColor(cairo_t* cr, Color c) {
  cairo_set_source_rgba(cr, c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0, c.opacity());
}

void fillRect(cairo_t* cr, Rect r, Color c) {
  if (c.alpha() == 0) return;
  setColor(cr, c);
  cairo_rectangle(cr, r.left, r.top, r.width, r.height);
  cairo_fill(cr);
}

void roundedRect(cairo_t* cr, Rect r, const BorderRadius& radius) {
  // Radii larger than half a side would cross; scale them all down together.
  double scale = 1;
  auto fit = [&](double a, double b, double side) {
    if (a + b > side && a + b > 0) scale = std::min(scale, side / (a + b));
  };
  fit(radius.topLeft, radius.topRight, r.width);
  fit(radius.bottomLeft, radius.bottomRight, r.width);
  fit(radius.topLeft, radius.bottomLeft, r.height);
  fit(radius.topRight, radius.bottomRight, r.height);
  double tl = radius.topLeft * scale, tr = radius.topRight * scale;
  double bl = radius.bottomLeft * scale, br = radius.bottomRight * scale;
  double x = r.left, y = r.top, w = r.width, h = r.height;
  if (tl == 0 && tr == 0 && bl == 0 && br == 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - tr, y + tr, tr, -M_PI / 2, 0);
  cairo_arc(cr, x + w - br, y + h - br, br, 0, M_PI / 2);
  cairo_arc(cr, x + bl, y + h - bl, bl, M_PI / 2, M_PI);
  cairo_arc(cr, x + tl, y + tl, tl, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

namespace {

void shapePath(cairo_t* cr, Rect r, const BoxDecoration& d) {
  if (d.shape == BoxShape::circle) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.left + r.width / 2, r.top + r.height / 2, std::min(r.width, r.height) / 2, 0,
              2 * M_PI);
    cairo_close_path(cr);
  } else {
    roundedRect(cr, r, d.borderRadius.value_or(BorderRadius{}));
  }
}

Rect inflate(Rect r, double by) {
  return {r.left - by, r.top - by, r.width + 2 * by, r.height + 2 * by};
}

double largestCorner(const BoxDecoration& d) {
  const BorderRadius b = d.borderRadius.value_or(BorderRadius{});
  return std::max({b.topLeft, b.topRight, b.bottomLeft, b.bottomRight, 0.0});
}

// Moved and scaled but not turned: device pixels line up with the user's axes.
bool axisAligned(const cairo_matrix_t& m) {
  return m.xy == 0 && m.yx == 0 && m.xx != 0 && m.yy != 0;
}

// The whole device pixels within `r` less `inset` on every side (past its curved corners), in
// device coordinates; empty when the inset takes a whole side.
Rect wholePixelsInside(const cairo_matrix_t& m, Rect r, double inset) {
  double x0 = r.left + inset, y0 = r.top + inset;
  double x1 = r.left + r.width - inset, y1 = r.top + r.height - inset;
  if (x1 <= x0 || y1 <= y0) return {};
  cairo_matrix_transform_point(&m, &x0, &y0);
  cairo_matrix_transform_point(&m, &x1, &y1);
  const double left = std::ceil(std::min(x0, x1)), top = std::ceil(std::min(y0, y1));
  return {left, top, std::floor(std::max(x0, x1)) - left, std::floor(std::max(y0, y1)) - top};
}

// Adds a rectangle of device coordinates to the path.
void addDeviceRect(cairo_t* cr, Rect device) {
  double x0 = device.left, y0 = device.top;
  double x1 = device.left + device.width, y1 = device.top + device.height;
  cairo_device_to_user(cr, &x0, &y0);
  cairo_device_to_user(cr, &x1, &y1);
  cairo_rectangle(cr, std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0));
}

// Under an opaque box only the rim of its shadows shows: each shadow layer is filled with a
// hole where both the layer and the box cover whole pixels, so that a large card's layers cost
// their rim, not their area. The hole is pixel-aligned (no coverage to work out at its edges)
// and what it leaves out the box paints over, so the pixels are the same as without it.
class ShadowHole {
 public:
  ShadowHole(cairo_t* cr, Rect box, const BoxDecoration& d) : cr_(cr) {
    cairo_get_matrix(cr, &m_);
    on_ = d.shape == BoxShape::rectangle && d.color && d.color->alpha() == 255 &&
          cairo_get_operator(cr) == CAIRO_OPERATOR_OVER && axisAligned(m_);
    if (on_) box_ = wholePixelsInside(m_, box, largestCorner(d));
    on_ = on_ && box_.width >= 1 && box_.height >= 1;
  }
  // Adds the hole for a layer of this shape to the path; true when there is one, to be filled
  // even-odd.
  bool add(Rect layer, const BoxDecoration& shape) const {
    if (!on_) return false;
    const Rect l = wholePixelsInside(m_, layer, largestCorner(shape));
    if (l.width < 1 || l.height < 1) return false;
    const double left = std::max(box_.left, l.left), top = std::max(box_.top, l.top);
    const double right = std::min(box_.left + box_.width, l.left + l.width);
    const double bottom = std::min(box_.top + box_.height, l.top + l.height);
    if (right - left < 1 || bottom - top < 1) return false;
    addDeviceRect(cr_, {left, top, right - left, bottom - top});
    return true;
  }

 private:
  cairo_t* cr_;
  cairo_matrix_t m_;
  bool on_ = false;
  Rect box_;
};

// The device pixels inside a rounded box's corners from which it is filled in two pieces.
constexpr double kLargeCore = 128 * 128;

// Fills the box's shape. A large rounded box is filled as its rim, then its whole device pixels
// inside the corners as a plain rectangle: Cairo works out coverage over the rim only, and a
// card's area fills as fast as a rectangle. The two meet on pixel edges: the pixels are the same.
void fillShape(cairo_t* cr, Rect r, const BoxDecoration& d) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  const double corner = largestCorner(d);
  if (d.shape == BoxShape::rectangle && corner > 0 && axisAligned(m) &&
      cairo_get_operator(cr) == CAIRO_OPERATOR_OVER) {
    // A small box fills faster at once: the second fill costs more than the coverage it saves.
    const Rect core = wholePixelsInside(m, r, corner);
    if (core.width * core.height >= kLargeCore) {
      shapePath(cr, r, d);
      addDeviceRect(cr, core);
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      cairo_fill(cr);
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
      addDeviceRect(cr, core);
      cairo_fill(cr);
      return;
    }
  }
  shapePath(cr, r, d);
  cairo_fill(cr);
}

}  // namespace

void paintDecoration(cairo_t* cr, Rect r, const BoxDecoration& d) {
  cairo_save(cr);
  cairo_save(cr);  // for the shadows only
  if (!d.boxShadow.empty() && (!d.color || d.color->alpha() < 255)) {
    // A see-through box would show its own shadow through itself (a tint turns grey): shadows
    // are kept outside it. An opaque box covers them anyway.
    double reach = 1;
    for (const auto& s : d.boxShadow)
      reach = std::max(reach, std::abs(s.offset.dx) + std::abs(s.offset.dy) + s.spreadRadius +
                                  s.blurRadius + 1);
    cairo_new_path(cr);
    const Rect outer = inflate(r, reach);
    cairo_rectangle(cr, outer.left, outer.top, outer.width, outer.height);
    shapePath(cr, r, d);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  }
  const ShadowHole hole(cr, r, d);
  for (const auto& s : d.boxShadow) {
    // Cairo has no blur: a few widening layers of falling opacity stand in for it.
    Rect base = inflate({r.left + s.offset.dx, r.top + s.offset.dy, r.width, r.height}, s.spreadRadius);
    int layers = s.blurRadius > 0 ? std::clamp(int(s.blurRadius / 2), 2, 8) : 1;
    for (int i = layers; i >= 1; --i) {
      double grow = s.blurRadius * i / layers / 2;
      BoxDecoration shape = d;
      if (shape.borderRadius) {
        auto br = *shape.borderRadius;
        shape.borderRadius = BorderRadius{br.topLeft + grow, br.topRight + grow,
                                          br.bottomLeft + grow, br.bottomRight + grow};
      }
      const Rect layer = inflate(base, grow);
      shapePath(cr, layer, shape);
      if (hole.add(layer, shape)) cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      setColor(cr, s.color.withOpacity(s.color.opacity() / layers));
      cairo_fill(cr);
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    }
  }
  cairo_restore(cr);
  if (d.color) {
    setColor(cr, *d.color);
    fillShape(cr, r, d);
  }
  if (d.border) {
    const Border& b = *d.border;
    bool uniform = b.top && b.top == b.right && b.top == b.bottom && b.top == b.left;
    if (uniform || d.shape == BoxShape::circle || d.borderRadius) {
      // One stroke inside the edge; mixed sides on a rounded box take the top side's look.
      BorderSide side = b.top ? *b.top : b.left ? *b.left : b.right ? *b.right : *b.bottom;
      if (side.width > 0) {
        BoxDecoration inner = d;
        if (inner.borderRadius) {
          auto br = *inner.borderRadius;
          double h = side.width / 2;
          inner.borderRadius = BorderRadius{std::max(0.0, br.topLeft - h), std::max(0.0, br.topRight - h),
                                            std::max(0.0, br.bottomLeft - h),
                                            std::max(0.0, br.bottomRight - h)};
        }
        shapePath(cr, inflate(r, -side.width / 2), inner);
        cairo_set_line_width(cr, side.width);
        setColor(cr, side.color);
        cairo_stroke(cr);
      }
    } else {
      auto edge = [&](const std::optional<BorderSide>& s, double x, double y, double w, double h) {
        if (!s || s->width <= 0) return;
        cairo_rectangle(cr, x, y, w, h);
        setColor(cr, s->color);
        cairo_fill(cr);
      };
      edge(b.top, r.left, r.top, r.width, b.top ? b.top->width : 0);
      edge(b.bottom, r.left, r.top + r.height - (b.bottom ? b.bottom->width : 0), r.width,
           b.bottom ? b.bottom->width : 0);
      edge(b.left, r.left, r.top, b.left ? b.left->width : 0, r.height);
      edge(b.right, r.left + r.width - (b.right ? b.right->width : 0), r.top,
           b.right ? b.right->width : 0, r.height);
    }
  }
  cairo_restore(cr);
}

void clipRounded(cairo_t* cr, Rect r, const BorderRadius& radius) {
  roundedRect(cr, r, radius);
  cairo_clip(cr);
}

}  // namespace ui::painting
