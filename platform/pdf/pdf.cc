/*
 * Turns a tree of blocks into a PDF with Pango and Cairo. build makes a node for each block with
 * its size fixed for a given width, and naturalWidth answers how wide a block would like to be,
 * which rows, fitted boxes and tables ask first. render flattens the document body into a list of
 * flow items and walks it down the pages, asking nodes taller than a page where they can be cut
 * and painting them band by band. measure and render each hold the font set's mutex and use one
 * Ctx, whose cache shares shaped text between measuring and painting.
 */
#include "platform/pdf/pdf.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>
#include <qrencode.h>
#include <zint.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <tuple>

#include "platform/pdf/font_set_impl.h"

namespace pdf {

namespace {

template <typename T>
struct GUnref {
  void operator()(T* p) const {
    if (p) g_object_unref(p);
  }
};
using LayoutPtr = std::unique_ptr<PangoLayout, GUnref<PangoLayout>>;

struct SurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceFree>;

// Slack in points for comparing sums of doubles, so a line or block that fits exactly is not
// pushed on by rounding.
constexpr double kEpsilon = 0.01;

// A text laid out once: its layout, logical extents and lines.
struct Shaped {
  // top and baseline count from the top of the layout; x is where the line starts after alignment.
  struct Line {
    double top, height, baseline, x;
  };
  LayoutPtr layout;
  double right = 0;  // logical right edge
  double height = 0;
  std::vector<Line> lines;
  bool leftToRight = true;  // every line runs left to right
};

// One render's (or measurement's) state. Texts that are the same with the same style at the same
// width share one layout, and a text measured unwrapped keeps the layout for painting.
struct Ctx {
  Ctx(PangoContext* pango, const FontSet& fonts, Faces faces)
      : pango(pango), families(fonts.families(faces)) {}
  // Layouts still held in shaped are destroyed after this body runs; that works because Pango gave
  // each its own copy of the description.
  ~Ctx() {
    for (PangoFontDescription* font : fontDescriptions)
      if (font) pango_font_description_free(font);
  }
  Ctx(const Ctx&) = delete;
  Ctx& operator=(const Ctx&) = delete;

  PangoContext* pango;
  std::string families;
  // Per size and weight, made on first use.
  std::map<std::pair<double, bool>, PangoFontDescription*> fontByStyle;
  std::vector<PangoFontDescription*> fontDescriptions;
  using ShapeKey = std::tuple<std::string, double, bool, bool, bool, int, int, double>;
  // The key holds everything that changes the layout: text, size, weight, underline, strike,
  // alignment, line limit and width (-1 for unwrapped). Colour and link are applied while
  // painting, so texts differing only in those share a layout. A new style field that affects
  // shaping has to join the key, or texts would get each other's layout.
  std::map<ShapeKey, std::shared_ptr<const Shaped>> shaped;
};

// A block laid out at a width: its size and how to paint it at a position.
class Node {
 public:
  virtual ~Node() = default;
  virtual void paint(cairo_t* cr, double x, double y) const = 0;
  // For a node taller than a page: the lowest place at or above `limit` (in the node's own
  // coordinates) where it can be cut without cutting a line of text; 0 when there is none.
  virtual double cutAtOrAbove(double limit) const { return limit >= height ? height : 0; }
  // Paints the node's band from `from` to `to` (its own coordinates) with `from` at y.
  virtual void paintPart(cairo_t* cr, double x, double y, double from, double to) const {
    // The fallback for nodes without inner structure: the whole node is painted under a clip,
    // shifted up so that from lands on y. With y 50 and a band from 100 to 160, the node's origin
    // goes to -50 and only page positions 50 to 110 show.
    cairo_save(cr);
    cairo_rectangle(cr, x, y, width, to - from);
    cairo_clip(cr);
    paint(cr, x, y - from);
    cairo_restore(cr);
  }
  double width = 0;
  double height = 0;
};

// Paints node's band from `from` to `to` with `from` at y: the whole node when the band is all of
// it.
void paintBand(const Node& node, cairo_t* cr, double x, double y, double from, double to) {
  if (from <= 0 && to >= node.height) {
    node.paint(cr, x, y);
  } else {
    node.paintPart(cr, x, y, from, to);
  }
}

// The lowest cut at or above `limit` that suits every child placed at its offset `dy`.
template <typename Children, typename Get>
double commonCut(const Children& children, double limit, double height, Get get) {
  if (limit >= height) return height;
  // A child crossing the cut pulls it up to its own nearest cut, which can land inside a child
  // that was fine before, so the passes repeat until nothing moves. Take two columns side by side,
  // one with lines ending at 10, 20, 30 and 40, the other at 15, 30 and 45. A limit of 38 becomes
  // 30, which suits both. A limit of 28 goes to 20, 15, 10 and then 0: no common cut exists.
  double cut = limit;
  for (bool moved = true; moved && cut > 0;) {
    moved = false;
    for (const auto& child : children) {
      const auto [node, dy] = get(child);
      // A cut exactly on a child's edge leaves it whole, so only a cut strictly inside it counts.
      if (!node || cut <= dy || cut >= dy + node->height) continue;
      const double inside = dy + node->cutAtOrAbove(cut - dy);
      if (inside < cut) {
        cut = inside;
        moved = true;
      }
    }
  }
  return std::max(0.0, cut);
}

// Paints each child's share of the band from `from` to `to`.
template <typename Children, typename Get>
void paintChildParts(cairo_t* cr, double x, double y, double from, double to,
                     const Children& children, Get get) {
  for (const auto& child : children) {
    const auto [node, dx, dy] = get(child);
    if (!node) continue;
    // Both ends are in the parent's coordinates. For a band from 30 to 80 and a child of height 40
    // at dy 20, a is 30 and b is 60: the child paints its own 10 to 40 at the top of the band.
    const double a = std::max(from, dy), b = std::min(to, dy + node->height);
    if (b > a) paintBand(*node, cr, x + dx, y + a - from, a - dy, b - dy);
  }
}
using NodePtr = std::unique_ptr<Node>;

NodePtr build(const Block& block, double width, Ctx& ctx);
double naturalWidth(const Block& block, Ctx& ctx);

class EmptyNode : public Node {
 public:
  EmptyNode(double w, double h) {
    width = w;
    height = h;
  }
  void paint(cairo_t*, double, double) const override {}
};

void setColor(cairo_t* cr, const Color& c) {
  cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

// ---- text

LayoutPtr makeLayout(const Text& text, double width, Ctx& ctx) {
  LayoutPtr layout(pango_layout_new(ctx.pango));
  // A reference into the map: null on the first use of this size and weight, and filled in below
  // for later texts.
  PangoFontDescription*& font = ctx.fontByStyle[{text.style.size, text.style.bold}];
  if (!font) {
    font = pango_font_description_from_string(ctx.families.c_str());
    pango_font_description_set_absolute_size(font, text.style.size * PANGO_SCALE);
    pango_font_description_set_weight(font,
                                      text.style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    ctx.fontDescriptions.push_back(font);
  }
  pango_layout_set_font_description(layout.get(), font);
  // Attribute lists, never markup: the text is data.
  pango_layout_set_text(layout.get(), text.text.data(), static_cast<int>(text.text.size()));
  PangoAttrList* attrs = pango_attr_list_new();
  if (text.style.underline)
    pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  if (text.style.strike) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
  pango_layout_set_attributes(layout.get(), attrs);
  pango_attr_list_unref(attrs);
  if (width >= 0) {
    // A hair over the width, so text given exactly its natural width never wraps on rounding.
    pango_layout_set_width(layout.get(), pango_units_from_double(width) + 1);
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    // Pango reads a negative height as a number of lines per paragraph, so maxLines 2 becomes -2
    // and the rest is replaced by an ellipsis. This needs a width, which is why an unwrapped
    // measurement ignores maxLines.
    if (text.style.maxLines > 0) {
      pango_layout_set_height(layout.get(), -text.style.maxLines);
      pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
    }
  }
  switch (text.style.align) {
    case Align::Left:
      pango_layout_set_alignment(layout.get(), PANGO_ALIGN_LEFT);
      break;
    case Align::Center:
      pango_layout_set_alignment(layout.get(), PANGO_ALIGN_CENTER);
      break;
    case Align::Right:
      pango_layout_set_alignment(layout.get(), PANGO_ALIGN_RIGHT);
      break;
  }
  return layout;
}

void beginLink(cairo_t* cr, const std::optional<std::string>& link) {
  if (link) cairo_tag_begin(cr, CAIRO_TAG_LINK, cairoLinkAttributes(*link).c_str());
}
void endLink(cairo_t* cr, const std::optional<std::string>& link) {
  if (link) cairo_tag_end(cr, CAIRO_TAG_LINK);
}

// The text laid out at `width` (unwrapped when below 0), shared with every equal text so far.
std::shared_ptr<const Shaped> shape(const Text& text, double width, Ctx& ctx) {
  const TextStyle& st = text.style;
  Ctx::ShapeKey key{text.text,   st.size,
                    st.bold,     st.underline,
                    st.strike,   static_cast<int>(st.align),
                    st.maxLines, width < 0 ? -1.0 : width};
  auto found = ctx.shaped.find(key);
  if (found != ctx.shaped.end()) return found->second;
  // Centred and right-aligned lines are placed by the width and a line limit may shorten them, so
  // only plain left-aligned text can reuse the unwrapped layout. A text measured at 80 and then
  // asked for at 200 gets the same Shaped stored under the key for 200; asked for at 60 it is laid
  // out anew.
  if (width >= 0 && st.align == Align::Left && st.maxLines <= 0) {
    // Left-to-right text that fits unwrapped lays out the same with the width set.
    std::get<7>(key) = -1;
    auto natural = ctx.shaped.find(key);
    if (natural != ctx.shaped.end() && natural->second->leftToRight &&
        natural->second->right <= width) {
      std::get<7>(key) = width;
      return ctx.shaped.emplace(std::move(key), natural->second).first->second;
    }
    std::get<7>(key) = width;
  }
  auto out = std::make_shared<Shaped>();
  out->layout = makeLayout(text, width, ctx);
  PangoRectangle logical;
  pango_layout_get_extents(out->layout.get(), nullptr, &logical);
  out->right = pango_units_to_double(logical.x + logical.width);
  out->height = pango_units_to_double(logical.height);
  PangoLayoutIter* it = pango_layout_get_iter(out->layout.get());
  // Pango gives even an empty text one line, so reading before advancing is valid and lines is not
  // empty.
  do {
    PangoRectangle line;
    pango_layout_iter_get_line_extents(it, nullptr, &line);
    out->lines.push_back({pango_units_to_double(line.y), pango_units_to_double(line.height),
                          pango_units_to_double(pango_layout_iter_get_baseline(it)),
                          pango_units_to_double(line.x)});
    // With a width set, Pango puts a right-to-left line at the right edge even under left
    // alignment, so such text must not reuse the unwrapped layout.
    if (pango_layout_iter_get_line_readonly(it)->resolved_dir != PANGO_DIRECTION_LTR)
      out->leftToRight = false;
  } while (pango_layout_iter_next_line(it));
  pango_layout_iter_free(it);
  return ctx.shaped.emplace(std::move(key), std::move(out)).first->second;
}

class TextNode : public Node {
 public:
  using Line = Shaped::Line;

  TextNode(const Text& text, double width, Ctx& ctx)
      : shaped_(shape(text, width, ctx)), color_(text.style.color), link_(text.link) {
    height = shaped_->height;
    // Left-aligned text is as wide as its lines; aligned text spans the width it aligns in.
    this->width = text.style.align == Align::Left ? std::min(width, shaped_->right) : width;
  }

  void paint(cairo_t* cr, double x, double y) const override {
    setColor(cr, color_);
    beginLink(cr, link_);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, shaped_->layout.get());
    endLink(cr, link_);
  }

  // One line, its top at y.
  void paintLine(cairo_t* cr, std::size_t index, double x, double y) const {
    const Line& line = shaped_->lines[index];
    setColor(cr, color_);
    beginLink(cr, link_);
    // Pango draws a single line from its baseline, not its top: a line with top 14 and baseline 25
    // starts 11 below y.
    cairo_move_to(cr, x + line.x, y + line.baseline - line.top);
    pango_cairo_show_layout_line(
        cr, pango_layout_get_line_readonly(shaped_->layout.get(), static_cast<int>(index)));
    endLink(cr, link_);
  }

  const std::vector<Line>& lines() const { return shaped_->lines; }

  double cutAtOrAbove(double limit) const override {
    if (limit >= height) return height;
    double cut = 0;
    for (const Line& line : shaped_->lines) {
      // With three lines of 14, a limit of 30 gives 28 and a limit of 13 gives 0, as not even the
      // first line fits.
      if (line.top + line.height > limit + kEpsilon) break;
      cut = line.top + line.height;
    }
    return cut;
  }

  // A line belongs to the band its top is in, so a band that had to be cut through a line shows
  // that line whole (a little past the band) and the next band does not show it again.
  void paintPart(cairo_t* cr, double x, double y, double from, double to) const override {
    for (std::size_t i = 0; i < shaped_->lines.size(); ++i) {
      const Line& line = shaped_->lines[i];
      // Both tests shift the top by the same slack, so a line falls in exactly one of two
      // adjoining bands: after a cut at 28, a line whose top came out as 27.995 still goes to the
      // second band.
      if (line.top + kEpsilon >= from && line.top + kEpsilon < to)
        paintLine(cr, i, x, y + line.top - from);
    }
  }

 private:
  std::shared_ptr<const Shaped> shaped_;
  Color color_;
  std::optional<std::string> link_;
};

class TextLineNode : public Node {
 public:
  // Every line node of a text shares the TextNode and so its one layout. The width is that of the
  // whole text, so all lines get the same alignment offset in the flow.
  TextLineNode(std::shared_ptr<const TextNode> text, std::size_t index)
      : text_(std::move(text)), index_(index) {
    width = text_->width;
    height = text_->lines()[index].height;
  }
  void paint(cairo_t* cr, double x, double y) const override { text_->paintLine(cr, index_, x, y); }

 private:
  std::shared_ptr<const TextNode> text_;
  std::size_t index_;
};

double textNaturalWidth(const Text& text, Ctx& ctx) {
  return shape(text, -1, ctx)->right;
}

// ---- containers

class StackNode : public Node {
 public:
  struct Placed {
    NodePtr node;
    double dx, dy;
  };
  void add(NodePtr node, double dx, double dy) { children.push_back({std::move(node), dx, dy}); }
  void paint(cairo_t* cr, double x, double y) const override {
    for (const Placed& p : children) p.node->paint(cr, x + p.dx, y + p.dy);
  }
  double cutAtOrAbove(double limit) const override {
    return commonCut(children, limit, height,
                     [](const Placed& p) { return std::pair(p.node.get(), p.dy); });
  }
  void paintPart(cairo_t* cr, double x, double y, double from, double to) const override {
    paintChildParts(cr, x, y, from, to, children,
                    [](const Placed& p) { return std::tuple(p.node.get(), p.dx, p.dy); });
  }
  std::vector<Placed> children;
};

double alignOffset(Align align, double outer, double inner) {
  switch (align) {
    case Align::Left:
      return 0;
    case Align::Center:
      // Content wider than its space stays at the left edge instead of starting outside it: 60 in
      // 100 is centred at 20, 120 in 100 at 0.
      return std::max(0.0, (outer - inner) / 2);
    case Align::Right:
      return std::max(0.0, outer - inner);
  }
  return 0;
}

// Children top to bottom; expanding spacers share what `minHeight` leaves over.
std::unique_ptr<StackNode> stackColumn(const std::vector<Block>& children, double width, double gap,
                                       double minHeight, Align align, Ctx& ctx) {
  auto stack = std::make_unique<StackNode>();
  std::vector<NodePtr> nodes;
  double total = 0;
  int expanding = 0;
  for (const Block& child : children) {
    nodes.push_back(build(child, width, ctx));
    total += nodes.back()->height;
    if (const auto* s = std::get_if<Spacer>(&child.value); s && s->expand) ++expanding;
  }
  if (!children.empty()) total += gap * static_cast<double>(children.size() - 1);
  // With minHeight 200, gap 10 and children of 50, an expanding spacer of 0 and 30, total is 100,
  // so the spacer grows by 100 and the stack ends exactly at 200. Content taller than minHeight
  // gets no extra and the stack grows past it.
  double extra = expanding > 0 && minHeight > total ? (minHeight - total) / expanding : 0;
  double y = 0;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (i > 0) y += gap;
    // Changing a height after the build works here because a spacer's node paints nothing; other
    // nodes have their content laid out for the height they were built with.
    if (const auto* s = std::get_if<Spacer>(&children[i].value); s && s->expand)
      nodes[i]->height += extra;
    double h = nodes[i]->height;
    double dx = alignOffset(align, width, nodes[i]->width);
    stack->add(std::move(nodes[i]), dx, y);
    y += h;
  }
  stack->width = width;
  stack->height = std::max(y, minHeight);
  return stack;
}

// Widths of items sharing `width`: ratio 0 takes the natural width, the rest share what is left.
std::vector<double> shareWidths(const std::vector<double>& ratios,
                                const std::vector<double>& naturals, double width) {
  double fixed = 0, ratioSum = 0;
  for (std::size_t i = 0; i < ratios.size(); ++i) {
    if (ratios[i] <= 0)
      fixed += naturals[i];
    else
      ratioSum += ratios[i];
  }
  std::vector<double> out(ratios.size(), 0);
  // Ratios 0, 1 and 3 with a natural width of 40 in 200: 160 is free, giving 40, 40 and 120. When
  // the natural widths alone are too wide, say 150 and 100 in 200, they shrink by 0.8 to 120 and
  // 80, and items with a ratio get nothing.
  double shrink = fixed > width && fixed > 0 ? width / fixed : 1;
  double free = std::max(0.0, width - fixed * shrink);
  for (std::size_t i = 0; i < ratios.size(); ++i) {
    out[i] =
        ratios[i] <= 0 ? naturals[i] * shrink : (ratioSum > 0 ? free * ratios[i] / ratioSum : 0);
  }
  return out;
}

NodePtr buildRow(const Row& row, double width, Ctx& ctx) {
  std::size_t n = row.children.size();
  double gaps = n > 1 ? row.gap * static_cast<double>(n - 1) : 0;
  std::vector<double> ratios, naturals;
  for (std::size_t i = 0; i < n; ++i) {
    // A missing ratio counts as 1. Only items with ratio 0 or less are measured; the others'
    // natural widths are not used.
    ratios.push_back(i < row.ratios.size() ? row.ratios[i] : 1);
    naturals.push_back(ratios.back() <= 0 ? naturalWidth(row.children[i], ctx) : 0);
  }
  std::vector<double> widths = shareWidths(ratios, naturals, std::max(0.0, width - gaps));
  std::vector<NodePtr> nodes;
  double height = 0;
  for (std::size_t i = 0; i < n; ++i) {
    nodes.push_back(build(row.children[i], widths[i], ctx));
    height = std::max(height, nodes.back()->height);
  }
  auto stack = std::make_unique<StackNode>();
  double x = 0;
  for (std::size_t i = 0; i < n; ++i) {
    double h = nodes[i]->height;
    // Placing waits until every child is built, as the offset depends on the tallest one: a child
    // of 10 in a row of 40 sits at 15 when centred.
    double dy = row.align == VAlign::Top      ? 0
                : row.align == VAlign::Bottom ? height - h
                                              : (height - h) / 2;
    stack->add(std::move(nodes[i]), x, dy);
    x += widths[i] + row.gap;
  }
  stack->width = width;
  stack->height = height;
  return stack;
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // A radius over half the shorter side would make the corner arcs overlap, so it is capped there.
  r = std::max(0.0, std::min({r, w / 2, h / 2}));
  if (r <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  // Without a new sub-path, Cairo would draw a line from the current point to the first arc.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

class BoxNode : public Node {
 public:
  BoxNode(const Box& box, double available, Ctx& ctx)
      : fill_(box.fill),
        border_(box.border),
        borderWidth_(box.borderWidth),
        radius_(box.radius),
        clip_(box.height > 0) {
    // A set width wins but is capped at the space available; otherwise the box takes all of it,
    // unless fitContent shrinks it to its widest child plus padding: 80 with 10 on each side gives
    // 100 of an available 300.
    double w = box.width > 0 ? std::min(box.width, available) : available;
    if (box.fitContent && box.width <= 0) {
      double content = 0;
      for (const Block& child : box.children) content = std::max(content, naturalWidth(child, ctx));
      w = std::min(available, content + box.padding.left + box.padding.right);
    }
    double inner = std::max(0.0, w - box.padding.left - box.padding.right);
    // Only a box with a fixed height passes a minimum on, which lets expanding spacers inside it
    // fill the box: height 100 with padding 10 above and below gives 80.
    double innerMin =
        box.height > 0 ? std::max(0.0, box.height - box.padding.top - box.padding.bottom) : 0;
    content_ = stackColumn(box.children, inner, box.gap, innerMin, box.align, ctx);
    padding_ = box.padding;
    width = w;
    height = box.height > 0 ? box.height : content_->height + box.padding.top + box.padding.bottom;
  }

  void paint(cairo_t* cr, double x, double y) const override {
    // Order matters: the fill lies under the content and the border is drawn last, outside the
    // content's clip, so content cannot cover it.
    paintFill(cr, x, y);
    if (clip_) {
      cairo_save(cr);
      cairo_rectangle(cr, x, y, width, height);
      cairo_clip(cr);
    }
    content_->paint(cr, x + padding_.left, y + padding_.top);
    if (clip_) cairo_restore(cr);
    paintBorder(cr, x, y);
  }

  double cutAtOrAbove(double limit) const override {
    if (limit >= height) return height;
    // A box of fixed height clips its content and is not cut between lines; 0 tells the caller
    // there is no good place.
    if (clip_ || limit <= padding_.top) return 0;
    // With padding 10 and three lines of 14, a limit of 40 leaves 30 for the content, which cuts
    // at 28, so the box is cut at 38.
    return padding_.top + content_->cutAtOrAbove(limit - padding_.top);
  }

  // The band's share of the fill and border; the box's top and bottom edges only where they are.
  void paintPart(cairo_t* cr, double x, double y, double from, double to) const override {
    if (clip_) return Node::paintPart(cr, x, y, from, to);
    cairo_save(cr);
    cairo_rectangle(cr, x, y, width, to - from);
    cairo_clip(cr);
    paintFill(cr, x, y - from);
    cairo_restore(cr);
    // a and b are in the content's coordinates. The clip is lifted for the content because a line
    // that crosses the band's end is shown whole. For a box 62 tall with padding 10 and three
    // lines of 14, cut at 38, the second band has a 28 and b 42, and the third line lands at the
    // top of the band.
    const double a = std::max(0.0, from - padding_.top),
                 b = std::min(content_->height, to - padding_.top);
    if (b > a) content_->paintPart(cr, x + padding_.left, y + (padding_.top + a) - from, a, b);
    cairo_save(cr);
    cairo_rectangle(cr, x, y, width, to - from);
    cairo_clip(cr);
    paintBorder(cr, x, y - from);
    cairo_restore(cr);
  }

 private:
  void paintFill(cairo_t* cr, double x, double y) const {
    if (!fill_) return;
    roundedRect(cr, x, y, width, height, radius_);
    setColor(cr, *fill_);
    cairo_fill(cr);
  }
  void paintBorder(cairo_t* cr, double x, double y) const {
    if (!border_ || borderWidth_ <= 0) return;
    // Cairo centres a stroke on its path, so the path is pulled in by half the line width to keep
    // the border within the box.
    double half = borderWidth_ / 2;
    roundedRect(cr, x + half, y + half, width - borderWidth_, height - borderWidth_, radius_);
    setColor(cr, *border_);
    cairo_set_line_width(cr, borderWidth_);
    cairo_stroke(cr);
  }

 private:
  std::optional<Color> fill_, border_;
  double borderWidth_, radius_;
  bool clip_;
  Insets padding_{};
  std::unique_ptr<StackNode> content_;
};

class RuleNode : public Node {
 public:
  RuleNode(const Rule& rule, double available) : color_(rule.color) {
    width = rule.width > 0 ? std::min(rule.width, available) : available;
    height = rule.thickness;
  }
  void paint(cairo_t* cr, double x, double y) const override {
    cairo_rectangle(cr, x, y, width, height);
    setColor(cr, color_);
    cairo_fill(cr);
  }

 private:
  Color color_;
};

NodePtr buildWrapRow(const WrapRow& wrap, double width, Ctx& ctx) {
  auto stack = std::make_unique<StackNode>();
  double x = 0, y = 0, runHeight = 0;
  bool runEmpty = true;
  for (const Block& child : wrap.children) {
    double w = std::min(width, naturalWidth(child, ctx));
    // runEmpty keeps the first child of a run from wrapping, so a child as wide as the row leaves
    // no empty run before it. In a width of 100 with gap 10, children of 40, 40 and 30 reach 40,
    // 90 and would reach 130, so the third starts a new run.
    if (!runEmpty && x + wrap.gap + w > width + kEpsilon) {
      y += runHeight + wrap.runGap;
      x = 0;
      runHeight = 0;
      runEmpty = true;
    }
    if (!runEmpty) x += wrap.gap;
    NodePtr node = build(child, w, ctx);
    runHeight = std::max(runHeight, node->height);
    stack->add(std::move(node), x, y);
    x += w;
    runEmpty = false;
  }
  stack->width = width;
  stack->height = wrap.children.empty() ? 0 : y + runHeight;
  return stack;
}

// ---- tables

// The rule around and between all cells of a table, stroked once for each run of its rows on a
// page as shared lines: one per row edge across the table and one per column edge down the run.
struct TableRules {
  std::vector<double> edges;  // column edges from the table's left, 0 first
  Color color;
  double width = 1;

  // `rowEdges`: the top of each row of the run, then the bottom of its last one.
  void stroke(cairo_t* cr, double x, const std::vector<double>& rowEdges) const {
    if (rowEdges.size() < 2 || edges.empty()) return;
    for (double y : rowEdges) {
      cairo_move_to(cr, x + edges.front(), y);
      cairo_line_to(cr, x + edges.back(), y);
    }
    for (double e : edges) {
      cairo_move_to(cr, x + e, rowEdges.front());
      cairo_line_to(cr, x + e, rowEdges.back());
    }
    setColor(cr, color);
    cairo_set_line_width(cr, width);
    // Square caps fill the outer corners as a stroked rectangle's mitred joins do.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    cairo_stroke(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  }
};

// A table row paints its fill and cells; its rules come from the run it is painted in.
class TableRowNode : public Node {
 public:
  struct Cell {
    NodePtr content;
    // x is the column's left edge without padding, which paint adds; dy already includes the top
    // padding.
    double x, width, dy;
  };
  void paint(cairo_t* cr, double x, double y) const override {
    if (fill) {
      cairo_rectangle(cr, x, y, width, height);
      setColor(cr, *fill);
      cairo_fill(cr);
    }
    for (const Cell& cell : cells) {
      if (cell.content) cell.content->paint(cr, x + cell.x + padding.left, y + cell.dy);
    }
  }
  double cutAtOrAbove(double limit) const override {
    return commonCut(cells, limit, height,
                     [](const Cell& c) { return std::pair(c.content.get(), c.dy); });
  }
  void paintPart(cairo_t* cr, double x, double y, double from, double to) const override {
    if (fill) {
      cairo_rectangle(cr, x, y, width, to - from);
      setColor(cr, *fill);
      cairo_fill(cr);
    }
    paintChildParts(cr, x, y, from, to, cells, [this](const Cell& c) {
      return std::tuple(c.content.get(), c.x + padding.left, c.dy);
    });
  }
  std::vector<Cell> cells;
  std::optional<Color> fill;
  std::shared_ptr<const TableRules> rules;  // none without a border
  Insets padding{};
};

// Rows of one table painted together (a table outside the page flow).
class TableNode : public Node {
 public:
  void paint(cairo_t* cr, double x, double y) const override {
    std::vector<double> rowEdges;
    for (const NodePtr& row : rows) {
      rowEdges.push_back(y);
      row->paint(cr, x, y);
      y += row->height;
    }
    rowEdges.push_back(y);
    // Stroked after all the rows, since a row's fill would otherwise cover half of the rule above
    // it.
    if (rules) rules->stroke(cr, x, rowEdges);
  }
  double cutAtOrAbove(double limit) const override {
    if (limit >= height) return height;
    double top = 0;
    for (const NodePtr& row : rows) {
      // With rows of 20, a limit of 50 falls in the third row, which starts at 40. If nothing in
      // that row can be cut within its first 10, the result is 40 and the cut falls between rows.
      if (limit < top + row->height) return top + row->cutAtOrAbove(limit - top);
      top += row->height;
    }
    return top;
  }
  // The rows' shares of the band, with rules closing the band's part of the table.
  void paintPart(cairo_t* cr, double x, double y, double from, double to) const override {
    std::vector<double> rowEdges;
    double top = 0;
    for (const NodePtr& row : rows) {
      const double a = std::max(from, top), b = std::min(to, top + row->height);
      if (b > a) {
        // The first edge is the top of the band's share, then each row adds its bottom. Rows of 20
        // and a band from 30 to 60 give edges at y, y + 10 and y + 30; a row that is cut is closed
        // at the cut.
        if (rowEdges.empty()) rowEdges.push_back(y + a - from);
        paintBand(*row, cr, x, y + a - from, a - top, b - top);
        rowEdges.push_back(y + b - from);
      }
      top += row->height;
    }
    if (rules && rowEdges.size() > 1) rules->stroke(cr, x, rowEdges);
  }
  std::vector<NodePtr> rows;
  std::shared_ptr<const TableRules> rules;
};

std::vector<double> tableColumnWidths(const Table& table, double width, Ctx& ctx) {
  std::size_t n = table.columns.size();
  double pad = table.cellPadding.left + table.cellPadding.right;
  std::vector<double> ratios(n), naturals(n, 0);
  for (std::size_t c = 0; c < n; ++c) ratios[c] = table.columns[c].ratio;
  auto scan = [&](const std::vector<TableRow>& rows) {
    for (const TableRow& row : rows) {
      for (std::size_t c = 0; c < n && c < row.cells.size(); ++c) {
        // Only columns without a ratio need measuring. The padding is added because shareWidths
        // deals in whole column widths.
        if (ratios[c] <= 0)
          naturals[c] = std::max(naturals[c], naturalWidth(row.cells[c], ctx) + pad);
      }
    }
  };
  scan(table.header);
  scan(table.rows);
  return shareWidths(ratios, naturals, width);
}

std::unique_ptr<TableRowNode> buildTableRow(const Table& table, const TableRow& row, bool header,
                                            const std::vector<double>& widths,
                                            const std::shared_ptr<const TableRules>& rules,
                                            Ctx& ctx) {
  auto node = std::make_unique<TableRowNode>();
  node->fill = row.fill ? row.fill : (header ? table.headerFill : std::nullopt);
  node->rules = rules;
  node->padding = table.cellPadding;
  const Insets& pad = table.cellPadding;
  double x = 0, contentHeight = 0;
  for (std::size_t c = 0; c < widths.size(); ++c) {
    // A row with fewer cells than columns still gets an empty cell for each missing one, and cells
    // beyond the last column are dropped, so every row matches the rules' edges.
    TableRowNode::Cell cell{nullptr, x, widths[c], pad.top};
    if (c < row.cells.size()) {
      double inner = std::max(0.0, widths[c] - pad.left - pad.right);
      cell.content = build(row.cells[c], inner, ctx);
      contentHeight = std::max(contentHeight, cell.content->height);
    }
    node->cells.push_back(std::move(cell));
    x += widths[c];
  }
  // Needs the tallest cell, so it runs after all cells are built. dy starts at the top padding; a
  // cell 20 shorter than the tallest moves down 10 when centred and 20 at the bottom.
  for (TableRowNode::Cell& cell : node->cells) {
    if (!cell.content) continue;
    double spare = contentHeight - cell.content->height;
    if (table.cellAlign == VAlign::Center) cell.dy += spare / 2;
    if (table.cellAlign == VAlign::Bottom) cell.dy += spare;
  }
  node->width = x;
  node->height = contentHeight + pad.top + pad.bottom;
  return node;
}

std::vector<std::unique_ptr<TableRowNode>> tableRows(const Table& table, double width, Ctx& ctx) {
  std::vector<double> widths = tableColumnWidths(table, width, ctx);
  // All rows share this one object. render compares its address to tell whether the next row
  // belongs to the same table, so it must not be made per row.
  std::shared_ptr<const TableRules> rules;
  if (table.border && table.borderWidth > 0) {
    auto made = std::make_shared<TableRules>();
    made->edges.push_back(0);
    // Running sums of the widths: 50 and 30 give edges 0, 50 and 80.
    for (double w : widths) made->edges.push_back(made->edges.back() + w);
    made->color = *table.border;
    made->width = table.borderWidth;
    rules = std::move(made);
  }
  std::vector<std::unique_ptr<TableRowNode>> out;
  // Header rows come first; flatten tells them from body rows by index.
  for (const TableRow& row : table.header)
    out.push_back(buildTableRow(table, row, true, widths, rules, ctx));
  for (const TableRow& row : table.rows)
    out.push_back(buildTableRow(table, row, false, widths, rules, ctx));
  return out;
}

NodePtr buildTable(const Table& table, double width, Ctx& ctx) {
  auto node = std::make_unique<TableNode>();
  for (auto& row : tableRows(table, width, ctx)) {
    node->rules = row->rules;
    node->height += row->height;
    node->rows.push_back(std::move(row));
  }
  node->width = width;
  return node;
}

// ---- pictures and codes

// Pictures are taken in the three formats documents use, whatever other loaders are installed.
// The size is known from the header, so a picture can be refused before its pixels are decoded.
class Decoded {
 public:
  Decoded(const Bytes& bytes, std::optional<int> maxSide) {
    if (bytes.empty()) return;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    // The handler runs inside gdk_pixbuf_loader_write as soon as the header gives a size, so
    // maxSide_ must be set before the first write. It records the picture's own size even when it
    // refuses it.
    g_signal_connect(
        loader, "size-prepared", G_CALLBACK(+[](GdkPixbufLoader* l, int w, int h, gpointer self) {
          auto* d = static_cast<Decoded*>(self);
          d->width_ = w;
          d->height_ = h;
          d->refused_ = !knownFormat(l) || (d->maxSide_ && std::max(w, h) > *d->maxSide_);
          // A size of zero makes the format's loader stop before it makes room
          // for the pixels.
          if (d->refused_) gdk_pixbuf_loader_set_size(l, 0, 0);
        }),
        this);
    maxSide_ = maxSide;
    // Fed in small pieces until the header is read, so that a refused picture decodes next to
    // nothing of what follows it.
    bool ok = true;
    for (std::size_t at = 0; ok && !refused_ && at < bytes.size();) {
      const std::size_t piece =
          std::min<std::size_t>(width_ > 0 ? 64 * 1024 : 512, bytes.size() - at);
      ok = gdk_pixbuf_loader_write(loader, bytes.data() + at, piece, nullptr);
      at += piece;
    }
    // The loader has to be closed before its last unref, even after a failed write, so the call
    // stands before && ok.
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
    if (ok && !refused_ && width_ > 0) {
      pixbuf_ = gdk_pixbuf_loader_get_pixbuf(loader);
      // The pixbuf belongs to the loader; this reference keeps it past the unref below.
      if (pixbuf_) g_object_ref(pixbuf_);
    }
    g_object_unref(loader);
  }
  ~Decoded() {
    if (pixbuf_) g_object_unref(pixbuf_);
  }
  Decoded(const Decoded&) = delete;
  Decoded& operator=(const Decoded&) = delete;

  GdkPixbuf* pixbuf() const { return pixbuf_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  static bool knownFormat(GdkPixbufLoader* loader) {
    GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
    if (!format) return false;
    gchar* name = gdk_pixbuf_format_get_name(format);
    const std::string_view n = name ? name : "";
    // n looks into name, so the comparison has to come before the free.
    const bool known = n == "png" || n == "jpeg" || n == "webp";
    g_free(name);
    return known;
  }

  std::optional<int> maxSide_;
  int width_ = 0, height_ = 0;
  bool refused_ = false;
  GdkPixbuf* pixbuf_ = nullptr;
};

class ImageNode : public Node {
 public:
  ImageNode(const Image& image, double available) {
    width = std::min(image.width, available);
    height = image.height;
    // The pixels are copied into a Cairo surface, so the decoded picture can go at the end of the
    // constructor. If decoding fails the node keeps its size and paints nothing.
    Decoded decoded(image.bytes, std::nullopt);
    if (GdkPixbuf* pixbuf = decoded.pixbuf()) surface_ = toSurface(pixbuf);
  }

  void paint(cairo_t* cr, double x, double y) const override {
    if (!surface_) return;
    double iw = cairo_image_surface_get_width(surface_.get());
    double ih = cairo_image_surface_get_height(surface_.get());
    if (iw <= 0 || ih <= 0 || width <= 0 || height <= 0) return;
    // The smaller scale keeps the proportions: 200 by 100 pixels in a box of 100 by 100 scale by
    // 0.5 to 100 by 50, set 25 below the top.
    double scale = std::min(width / iw, height / ih);
    cairo_save(cr);
    cairo_translate(cr, x + (width - iw * scale) / 2, y + (height - ih * scale) / 2);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, surface_.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_rectangle(cr, 0, 0, iw, ih);
    cairo_fill(cr);
    cairo_restore(cr);
  }

 private:
  static SurfacePtr toSurface(GdkPixbuf* pixbuf) {
    int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    int channels = gdk_pixbuf_get_n_channels(pixbuf);
    bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    // The loop below reads three or four 8-bit samples per pixel; other layouts are left
    // unpainted.
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < 3) return nullptr;
    SurfacePtr surface(
        cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, w, h));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    // Cairo requires a flush before its pixels are written directly and mark_dirty afterwards, or
    // it may use a stale copy.
    cairo_surface_flush(surface.get());
    const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
    int srcStride = gdk_pixbuf_get_rowstride(pixbuf);
    unsigned char* dst = cairo_image_surface_get_data(surface.get());
    int dstStride = cairo_image_surface_get_stride(surface.get());
    for (int row = 0; row < h; ++row) {
      const guchar* s = src + row * srcStride;
      auto* d = reinterpret_cast<std::uint32_t*>(dst + row * dstStride);
      for (int col = 0; col < w; ++col, s += channels) {
        // Opaque pictures count as alpha 255, which leaves the colours as they are. With alpha 128
        // a sample of 200 becomes 200 * 128 / 255 = 100.
        std::uint32_t a = alpha ? s[3] : 255;
        // Cairo wants premultiplied native-endian ARGB.
        std::uint32_t r = s[0] * a / 255, g = s[1] * a / 255, b = s[2] * a / 255;
        d[col] = (a << 24) | (r << 16) | (g << 8) | b;
      }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
  }

  SurfacePtr surface_;
};

// The bit of pixel `col` in its 32-bit word of an A1 image: Cairo packs them by the word's
// native bit order.
std::uint32_t a1Bit(int col) {
  // Column 33 is bit 1 of its word: the value 2 on a little-endian machine, 1 << 30 on a
  // big-endian one.
  const int bit = col & 31;
  return G_BYTE_ORDER == G_LITTLE_ENDIAN ? 1u << bit : 1u << (31 - bit);
}

// Paints a columns × rows grid of modules (dark ones true, row by row) black into the rectangle,
// as a one-bit stencil of a pixel per module scaled without smoothing: the PDF gets one small
// image mask where a rectangle per run of modules cost a label sheet most of its time.
void paintModules(cairo_t* cr, const std::vector<bool>& dark, int columns, int rows, double x,
                  double y, double width, double height) {
  // dark must hold columns * rows entries. Empty grids and rectangles are skipped, which also
  // avoids dividing by zero below.
  if (columns <= 0 || rows <= 0 || width <= 0 || height <= 0) return;
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A1, columns, rows);
  if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(mask);
    return;
  }
  cairo_surface_flush(mask);
  unsigned char* data = cairo_image_surface_get_data(mask);
  const int stride = cairo_image_surface_get_stride(mask);
  for (int row = 0; row < rows; ++row) {
    auto* words =
        reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(row) * stride);
    // A new image surface starts all clear, so only dark modules are written. col >> 5 picks the
    // 32-bit word: column 33 is in word 1.
    for (int col = 0; col < columns; ++col)
      if (dark[static_cast<std::size_t>(row) * columns + col]) words[col >> 5] |= a1Bit(col);
  }
  cairo_surface_mark_dirty(mask);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(mask);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
  cairo_matrix_t matrix;
  // Maps page positions to mask pixels, the inverse of placing the mask. Cairo applies the
  // translation first although it is added second: with 21 columns over a width of 63 at x 10,
  // page position 13 becomes (13 - 10) * 21 / 63 = 1.
  cairo_matrix_init_scale(&matrix, columns / width, rows / height);
  cairo_matrix_translate(&matrix, -x, -y);
  cairo_pattern_set_matrix(pattern, &matrix);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_mask(cr, pattern);
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(mask);
}

class QrNode : public Node {
 public:
  QrNode(const QrCode& qr, double available) {
    width = height = std::min(qr.size, available);
    // An empty text, or one the library cannot encode, leaves modules_ at 0: the square keeps its
    // space and stays blank.
    if (qr.text.empty()) return;
    QRcode* code = QRcode_encodeString8bit(qr.text.c_str(), 0, QR_ECLEVEL_L);
    if (!code) return;
    modules_ = code->width;
    dark_.resize(static_cast<std::size_t>(modules_) * modules_);
    // Only the lowest bit of each byte says whether the module is dark; the others describe its
    // role in the symbol.
    for (std::size_t i = 0; i < dark_.size(); ++i) dark_[i] = (code->data[i] & 1) != 0;
    QRcode_free(code);
  }

  void paint(cairo_t* cr, double x, double y) const override {
    if (modules_ > 0) paintModules(cr, dark_, modules_, modules_, x, y, width, width);
  }

 private:
  int modules_ = 0;
  std::vector<bool> dark_;
};

class Code128Node : public Node {
 public:
  Code128Node(const Code128& code, double available, Ctx& ctx) : barHeight_(code.barHeight) {
    width = std::min(code.width, available);
    if (code.showText && !code.text.empty()) {
      Text caption{code.text, TextStyle{.size = code.textSize, .align = Align::Center}};
      caption_ = std::make_unique<TextNode>(caption, width, ctx);
    }
    // The 2 is the space between bars and caption, and paint has to use the same value.
    const double captionHeight = caption_ ? 2 + caption_->height : 0;
    // A fixed total height leaves the bars the rest: 40 with a caption of 10 gives bars of 28. A
    // caption that needs more than the total takes the bars to 0.
    if (code.height > 0) barHeight_ = std::max(0.0, code.height - captionHeight);
    height = barHeight_ + captionHeight;
    zint_symbol* symbol = ZBarcode_Create();
    if (!symbol) return;
    symbol->symbology = BARCODE_CODE128;
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = 0;
    // The quiet zones become part of the vector's width, and so light modules at both ends of
    // dark_.
    symbol->output_options |= BARCODE_QUIET_ZONES;
    const auto* data = reinterpret_cast<const unsigned char*>(code.text.data());
    // Codes below ZINT_ERROR are warnings and still leave a usable symbol.
    if (!code.text.empty() &&
        ZBarcode_Encode(symbol, data, static_cast<int>(code.text.size())) < ZINT_ERROR &&
        ZBarcode_Buffer_Vector(symbol, 0) < ZINT_ERROR && symbol->vector) {
      // Bars as modules of the narrowest bar's width (every symbol starts with a one-module bar).
      double module = 0;
      for (zint_vector_rect* r = symbol->vector->rectangles; r; r = r->next)
        if (r->width > 0 && (module == 0 || r->width < module)) module = r->width;
      if (module > 0) {
        // With a narrowest bar of 2 and a vector width of 220 there are 110 modules; a bar at x 20
        // that is 4 wide darkens modules 10 and 11. Rounding absorbs the floating-point error of
        // the divisions.
        modules_ = static_cast<int>(std::lround(symbol->vector->width / module));
        dark_.assign(static_cast<std::size_t>(std::max(modules_, 0)), false);
        for (zint_vector_rect* r = symbol->vector->rectangles; r; r = r->next) {
          const long from = std::lround(r->x / module);
          const long to = std::min<long>(modules_, from + std::lround(r->width / module));
          for (long i = std::max(0L, from); i < to; ++i) dark_[static_cast<std::size_t>(i)] = true;
        }
      }
    }
    ZBarcode_Delete(symbol);
  }

  void paint(cairo_t* cr, double x, double y) const override {
    if (modules_ > 0) paintModules(cr, dark_, modules_, 1, x, y, width, barHeight_);
    if (caption_) caption_->paint(cr, x, y + barHeight_ + 2);
  }

 private:
  double barHeight_;
  int modules_ = 0;
  std::vector<bool> dark_;
  std::unique_ptr<TextNode> caption_;
};

// One run of a grid: its cells, each clipped to its box.
class GridRunNode : public Node {
 public:
  void paint(cairo_t* cr, double x, double y) const override {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      // Each cell has its own save and restore, so one cell's clip does not narrow the next one's.
      cairo_save(cr);
      double cx = x + static_cast<double>(i) * (cellWidth + gapX);
      cairo_rectangle(cr, cx, y, cellWidth, height);
      cairo_clip(cr);
      cells[i]->paint(cr, cx, y);
      cairo_restore(cr);
    }
  }
  std::vector<NodePtr> cells;
  double cellWidth = 0, gapX = 0;
};

std::vector<NodePtr> gridRuns(const Grid& grid, double width, Ctx& ctx) {
  std::vector<NodePtr> out;
  // At least one column: a step of 0 would keep the loop below from ending.
  std::size_t columns = static_cast<std::size_t>(std::max(1, grid.columns));
  for (std::size_t start = 0; start < grid.cells.size(); start += columns) {
    auto run = std::make_unique<GridRunNode>();
    run->cellWidth = grid.cellWidth;
    run->gapX = grid.gapX;
    for (std::size_t i = start; i < std::min(grid.cells.size(), start + columns); ++i)
      run->cells.push_back(build(grid.cells[i], grid.cellWidth, ctx));
    // The last run may hold fewer cells but gets the width of a full one, so aligned runs start at
    // the same x. Three columns of 60 with gap 10 make 3 * 70 - 10 = 200.
    run->width =
        std::min(width, static_cast<double>(columns) * (grid.cellWidth + grid.gapX) - grid.gapX);
    run->height = grid.cellHeight;
    out.push_back(std::move(run));
  }
  return out;
}

// Stacks nodes top to bottom, `gap` apart (tables and grids outside the page flow).
NodePtr stackNodes(std::vector<NodePtr> nodes, double width, double gap) {
  auto stack = std::make_unique<StackNode>();
  double y = 0;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (i > 0) y += gap;
    double h = nodes[i]->height;
    stack->add(std::move(nodes[i]), 0, y);
    y += h;
  }
  stack->width = width;
  stack->height = y;
  return stack;
}

NodePtr build(const Block& block, double width, Ctx& ctx) {
  // Padding can use up more than the width. Clamping matters because makeLayout takes a negative
  // width to mean unwrapped text.
  width = std::max(0.0, width);
  return std::visit(
      [&](const auto& v) -> NodePtr {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Text>) {
          return std::make_unique<TextNode>(v, width, ctx);
        } else if constexpr (std::is_same_v<T, Column>) {
          return stackColumn(v.children, width, v.gap, v.height, v.align, ctx);
        } else if constexpr (std::is_same_v<T, Spacer>) {
          return std::make_unique<EmptyNode>(0, v.height);
        } else if constexpr (std::is_same_v<T, Row>) {
          return buildRow(v, width, ctx);
        } else if constexpr (std::is_same_v<T, Box>) {
          return std::make_unique<BoxNode>(v, width, ctx);
        } else if constexpr (std::is_same_v<T, Rule>) {
          return std::make_unique<RuleNode>(v, width);
        } else if constexpr (std::is_same_v<T, WrapRow>) {
          return buildWrapRow(v, width, ctx);
        } else if constexpr (std::is_same_v<T, Table>) {
          return buildTable(v, width, ctx);
        } else if constexpr (std::is_same_v<T, Image>) {
          return std::make_unique<ImageNode>(v, width);
        } else if constexpr (std::is_same_v<T, QrCode>) {
          return std::make_unique<QrNode>(v, width);
        } else if constexpr (std::is_same_v<T, Code128>) {
          return std::make_unique<Code128Node>(v, width, ctx);
        } else {
          // The remaining kind is Grid. naturalWidth has the same chain of cases, so a new kind of
          // block needs a branch in both, before the last one.
          return stackNodes(gridRuns(v, width, ctx), width, v.gapY);
        }
      },
      block.value);
}

double naturalWidth(const Block& block, Ctx& ctx) {
  // Stacked children need as much as the widest, side-by-side ones their sum with gaps: 40 and 60
  // with gap 10 give 110.
  auto widest = [&](const std::vector<Block>& children) {
    double w = 0;
    for (const Block& child : children) w = std::max(w, naturalWidth(child, ctx));
    return w;
  };
  auto sum = [&](const std::vector<Block>& children, double gap) {
    double w = 0;
    for (const Block& child : children) w += naturalWidth(child, ctx);
    return children.empty() ? 0 : w + gap * static_cast<double>(children.size() - 1);
  };
  return std::visit(
      [&](const auto& v) -> double {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Text>) {
          return textNaturalWidth(v, ctx);
        } else if constexpr (std::is_same_v<T, Column>) {
          return widest(v.children);
        } else if constexpr (std::is_same_v<T, Spacer>) {
          return 0.0;
        } else if constexpr (std::is_same_v<T, Row>) {
          return sum(v.children, v.gap);
        } else if constexpr (std::is_same_v<T, Box>) {
          return v.width > 0 ? v.width : widest(v.children) + v.padding.left + v.padding.right;
        } else if constexpr (std::is_same_v<T, Rule>) {
          return v.width;
        } else if constexpr (std::is_same_v<T, WrapRow>) {
          return sum(v.children, v.gap);
        } else if constexpr (std::is_same_v<T, Table>) {
          // Ratios play no part here: each column counts at its widest cell plus padding.
          std::vector<double> cols(v.columns.size(), 0);
          double pad = v.cellPadding.left + v.cellPadding.right;
          for (const auto* rows : {&v.header, &v.rows}) {
            for (const TableRow& row : *rows) {
              for (std::size_t c = 0; c < cols.size() && c < row.cells.size(); ++c)
                cols[c] = std::max(cols[c], naturalWidth(row.cells[c], ctx) + pad);
            }
          }
          return std::accumulate(cols.begin(), cols.end(), 0.0);
        } else if constexpr (std::is_same_v<T, Image>) {
          return v.width;
        } else if constexpr (std::is_same_v<T, QrCode>) {
          return v.size;
        } else if constexpr (std::is_same_v<T, Code128>) {
          return v.width;
        } else {
          double columns = std::max(1, v.columns);
          return columns * (v.cellWidth + v.gapX) - v.gapX;
        }
      },
      block.value);
}

// ---- page flow

struct FlowItem {
  std::shared_ptr<const Node> node;
  double dx = 0;
  bool spacer = false;
  const TableRules* rules = nullptr;  // a table row's, kept alive by its node
  // A body row's table header, painted again above it when the row opens a page.
  std::shared_ptr<const std::vector<FlowItem>> repeatedHeader;
};

void flatten(const Block& block, double width, Ctx& ctx, std::vector<FlowItem>& out, double dx = 0,
             Align align = Align::Left) {
  auto place = [&](std::shared_ptr<const Node> node) {
    double off = dx + alignOffset(align, width, node->width);
    out.push_back({std::move(node), off, false});
  };
  if (const auto* text = std::get_if<Text>(&block.value)) {
    auto node = std::make_shared<const TextNode>(*text, width, ctx);
    for (std::size_t i = 0; i < node->lines().size(); ++i)
      place(std::make_shared<TextLineNode>(node, i));
  } else if (const auto* column = std::get_if<Column>(&block.value);
             column && column->height <= 0) {
    // A column without a set height dissolves into its children, recursively, so a page can break
    // inside it. One with a height goes to build as a whole, since its spacers share out that
    // height.
    for (std::size_t i = 0; i < column->children.size(); ++i) {
      if (i > 0 && column->gap > 0)
        out.push_back({std::make_shared<EmptyNode>(0, column->gap), dx, true});
      flatten(column->children[i], width, ctx, out, dx, column->align);
    }
  } else if (const auto* spacer = std::get_if<Spacer>(&block.value)) {
    out.push_back({std::make_shared<EmptyNode>(0, spacer->height), dx, true});
  } else if (const auto* table = std::get_if<Table>(&block.value)) {
    auto rows = tableRows(*table, width, ctx);
    std::shared_ptr<std::vector<FlowItem>> header;
    if (table->repeatHeader && !table->header.empty())
      header = std::make_shared<std::vector<FlowItem>>();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // Taken before the row is moved; the pointer stays valid because the row's node holds the
      // shared rules.
      const TableRules* rules = rows[i]->rules.get();
      place(std::move(rows[i]));
      out.back().rules = rules;
      if (!header) continue;
      // Header rows come first, so the shared header list is complete before a page is painted.
      // Copies share the nodes, and every body row points to the same list.
      if (i < table->header.size())
        header->push_back(out.back());
      else
        out.back().repeatedHeader = header;
    }
  } else if (const auto* grid = std::get_if<Grid>(&block.value)) {
    std::vector<NodePtr> runs = gridRuns(*grid, width, ctx);
    for (std::size_t i = 0; i < runs.size(); ++i) {
      if (i > 0 && grid->gapY > 0)
        out.push_back({std::make_shared<EmptyNode>(0, grid->gapY), dx, true});
      place(std::move(runs[i]));
    }
  } else {
    place(build(block, width, ctx));
  }
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* bytes = static_cast<Bytes*>(closure);
  bytes->insert(bytes->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

struct PangoContextFree {
  void operator()(PangoContext* c) const { g_object_unref(c); }
};

// A Pango context on the set's own font map, with the same metrics for measuring and painting.
std::unique_ptr<PangoContext, PangoContextFree> makeContext(const FontSet& fonts) {
  std::unique_ptr<PangoContext, PangoContextFree> context(
      pango_font_map_create_context(fonts.impl().fontMap));
  cairo_font_options_t* options = cairo_font_options_create();
  // Hinting would round glyph widths to whole units; with it off, text keeps the same proportions
  // at every size.
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(context.get(), options);
  cairo_font_options_destroy(options);
  pango_cairo_context_set_resolution(context.get(), 72);
  return context;
}

}  // namespace

std::optional<Size> imagePixelSize(const Bytes& bytes, int maxSide) {
  // The longer side is what counts: 5000 by 300 is refused for a maxSide of 4096. Broken, empty
  // and refused pictures all give nullopt.
  Decoded decoded(bytes, maxSide);
  if (!decoded.pixbuf()) return std::nullopt;
  return Size{double(decoded.width()), double(decoded.height())};
}

bool isWebLink(std::string_view uri) {
  auto startsWith = [&](std::string_view prefix) {
    if (uri.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      if (g_ascii_tolower(uri[i]) != prefix[i]) return false;
    }
    return true;
  };
  return startsWith("http://") || startsWith("https://");
}

std::string cairoLinkAttributes(std::string_view uri) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "uri='";
  for (char ch : uri) {
    // Where char is signed, a byte over 0x7f would be negative and index outside kHex. The UTF-8
    // bytes C3 A9 become %C3%A9, and an opening parenthesis becomes %28.
    auto c = static_cast<unsigned char>(ch);
    // This Cairo writes the address into the PDF string as it is, so a backslash or an unpaired
    // parenthesis would end the string early; percent-encoding them (and anything outside
    // printable ASCII) keeps the address whole and means the same to a browser.
    if (c <= 0x20 || c >= 0x7f || c == '(' || c == ')' || c == '\\') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
      continue;
    }
    // The value is quoted with apostrophes, so one inside it is escaped. A percent sign passes
    // unchanged, which keeps an already encoded address as it is.
    if (c == '\'') out += '\\';
    out += ch;
  }
  out += '\'';
  return out;
}

Size measure(const Block& block, double width, const FontSet& fonts, Faces faces) {
  // Taken before any Pango object is made. The mutex is not recursive, so code that already holds
  // it must not call measure or render.
  std::lock_guard lock(fonts.impl().mutex);
  auto context = makeContext(fonts);
  Ctx ctx(context.get(), fonts, faces);
  NodePtr node = build(block, width, ctx);
  return {node->width, node->height};
}

Bytes render(const Document& document, const FontSet& fonts) {
  // Declared first, so it is released last: the context, the layouts in ctx and the nodes are all
  // freed while the lock is still held.
  std::lock_guard lock(fonts.impl().mutex);
  auto context = makeContext(fonts);
  Ctx ctx(context.get(), fonts, document.faces);

  const Insets& m = document.margins;
  double contentWidth = std::max(0.0, document.page.width - m.left - m.right);
  double bottom = document.page.height - m.bottom;

  NodePtr header;
  double top = m.top;
  if (!document.header.empty()) {
    header = stackColumn(document.header, contentWidth, 0, 0, Align::Left, ctx);
    // Every page's body starts below the header: margin 36, header 20 and gap 8 give 64.
    top += header->height + document.headerGap;
  }
  std::vector<FlowItem> items;
  for (std::size_t i = 0; i < document.body.size(); ++i) {
    if (i > 0 && document.gap > 0)
      items.push_back({std::make_shared<EmptyNode>(0, document.gap), 0, true});
    flatten(document.body[i], contentWidth, ctx, items);
  }

  Bytes bytes;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
      appendBytes, &bytes, document.page.width, document.page.height);
  if (document.creationDate)
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE,
                                   document.creationDate->c_str());
  if (!document.title.empty())
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, document.title.c_str());
  cairo_t* cr = cairo_create(surface);

  auto startPage = [&] {
    if (header) header->paint(cr, m.left, m.top);
  };
  // The rows of one table painted one after the other on this page, whose rules are still due.
  const TableRules* runRules = nullptr;
  double runX = 0;
  std::vector<double> runEdges;
  auto endRun = [&] {
    if (!runRules) return;
    runRules->stroke(cr, runX, runEdges);
    runRules = nullptr;
    runEdges.clear();
  };
  auto nextPage = [&] {
    // Rules belong to the page being left, so they are stroked before it is shown. Callers reset y
    // themselves.
    endRun();
    cairo_show_page(cr);
    startPage();
  };
  startPage();
  double y = top;
  const double pageRoom = bottom - top;
  // The rules of consecutive rows of one table are stroked together once the run ends.
  auto followRun = [&](const FlowItem& item, double x) {
    // A run goes on only for the same table at the same x with no space since the last row.
    // Anything else, including an item without rules, ends it.
    if (item.rules != runRules || (runRules && (x != runX || y != runEdges.back()))) {
      endRun();
      if (item.rules) {
        runRules = item.rules;
        runX = x;
        runEdges.push_back(y);
      }
    }
  };
  auto repeatHeader = [&](const FlowItem& item) {
    if (!item.repeatedHeader) return;
    for (const FlowItem& head : *item.repeatedHeader) {
      const double x = m.left + head.dx;
      // Repeated header rows open the new page's run, and the body row that follows joins it
      // because it has the same rules.
      followRun(head, x);
      paintBand(*head.node, cr, x, y, 0, head.node->height);
      y += head.node->height;
      if (runRules) runEdges.push_back(y);
    }
  };
  for (const FlowItem& item : items) {
    if (item.spacer) {
      // Space at the top of a page is dropped. A spacer does not start a page itself: y may pass
      // the bottom, and the next node then moves on.
      if (y > top + kEpsilon) y += item.node->height;
      continue;
    }
    const Node& node = *item.node;
    // Margins that leave (next to) no room: nothing can be cut to fit, so nothing is.
    const bool fitsAPage = node.height <= pageRoom + kEpsilon || pageRoom < 1;
    // A node that fits a page starts on a new one when it does not fit here; a taller one is cut
    // between its lines and starts here when its first part fits.
    if (y + node.height > bottom + kEpsilon && y > top + kEpsilon &&
        (fitsAPage || node.cutAtOrAbove(bottom - y) <= kEpsilon)) {
      nextPage();
      y = top;
      repeatHeader(item);
    }
    double x = m.left + item.dx;
    for (double from = 0;;) {
      double to = node.height;
      // A table row 1000 tall with lines of 20 and no padding, on a page with room for 705, is
      // painted from 0 to 700 and then, on the next page, from 700 to 1000.
      if (!fitsAPage && from + (bottom - y) < node.height - kEpsilon) {
        const double room = bottom - y;
        to = node.cutAtOrAbove(from + room);
        // Nothing to cut at near the page's end (a picture, or side-by-side lines that never end
        // together): the band ends at the page's end.
        if (to < from + room / 2) to = from + room;
      }
      followRun(item, x);
      paintBand(node, cr, x, y, from, to);
      y += to - from;
      // The cut becomes the run's last edge, so nextPage closes the table there and the rest
      // starts a run of its own.
      if (runRules) runEdges.push_back(y);
      from = to;
      if (from >= node.height - kEpsilon) break;
      nextPage();
      y = top;
      repeatHeader(item);
    }
  }
  endRun();
  // A document with an empty body still gets this one page, with its header.
  cairo_show_page(cr);
  cairo_destroy(cr);
  // Finishing writes the rest of the PDF through appendBytes, so bytes must still be alive here
  // and is complete only afterwards.
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return bytes;
}

}  // namespace pdf
