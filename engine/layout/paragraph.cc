#include "engine/layout/paragraph.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "engine/layout/icon_fonts.h"
#include "engine/layout/painting.h"
#include "engine/layout/text_cache.h"
#include "engine/layout/text_pango.h"

namespace ui {

PangoContext* layoutPangoContext() {
  static PangoContext* context = [] {
    // The shipped text and icon fonts, so headless layout measures what the window shows.
    registerFonts();
    PangoContext* c = pango_font_map_create_context(pango_cairo_font_map_get_default());
    pango_cairo_context_set_resolution(c, 96);
    // Text without a family of its own is in the desktop's sans face, as native labels are.
    PangoFontDescription* base = pango_font_description_from_string("Sans");
    pango_context_set_font_description(c, base);
    pango_font_description_free(base);
    return c;
  }();
  return context;
}

RenderParagraph::RenderParagraph() = default;

namespace {

double px(int pangoUnits) { return double(pangoUnits) / PANGO_SCALE; }

}  // namespace

void RenderParagraph::setText(const RawTextProps& props) {
  bool relayout = !sameTextLines(props_, props);
  // Colour and tap handlers aside, an unchanged text keeps its layout and its pixels.
  if (!relayout && hasSize()) {
    props_ = props;
    return;
  }
  props_ = props;
  natural_.reset();
  widestWord_.reset();
  // The old lines stay with the cache and paragraphs sharing them; the new ones may be there.
  if (layout_) {
    g_object_unref(layout_);
    layout_ = nullptr;
  }
  if (relayout) markNeedsLayout();
  markNeedsPaint();
}

void RenderParagraph::configure() const {
  // The style's font is the layout's and paint draws in its colour: the attributes hold the rest.
  PangoAttrList* list = textAttributes(props_, false);
  PangoFontDescription* font = fontFor(props_.style);
  pango_layout_set_font_description(layout_, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout_, props_.text.c_str(), int(props_.text.size()));
  pango_layout_set_attributes(layout_, list);
  pango_attr_list_unref(list);
  pango_layout_set_line_spacing(
      layout_, props_.style.height && props_.style.fontSize ? float(*props_.style.height) : 0);
  PangoAlignment align = PANGO_ALIGN_LEFT;
  if (props_.textAlign == TextAlign::center) align = PANGO_ALIGN_CENTER;
  if (props_.textAlign == TextAlign::end || props_.textAlign == TextAlign::right)
    align = PANGO_ALIGN_RIGHT;
  pango_layout_set_alignment(layout_, align);
  pango_layout_set_justify(layout_, props_.textAlign == TextAlign::justify);
  pango_layout_set_wrap(layout_, wrapModeFor(props_.text));
}

bool RenderParagraph::shared() const {
  return layout_ && G_OBJECT(layout_)->ref_count > 1;
}

PangoLayout* RenderParagraph::layout() const {
  if (!layout_) {
    layout_ = pango_layout_new(layoutPangoContext());
    configure();
  }
  return layout_;
}

void RenderParagraph::setBreaking(int width, PangoEllipsizeMode ellipsize, int height) const {
  if (layout_ && pango_layout_get_width(layout_) == width &&
      pango_layout_get_ellipsize(layout_) == ellipsize &&
      pango_layout_get_height(layout_) == height)
    return;
  // Lines made before for this text and width, in any tree, are taken as they are.
  TextLayoutCache& cache = TextLayoutCache::shared();
  if (PangoLayout* kept = cache.find(props_, width, ellipsize, height)) {
    g_object_ref(kept);
    if (layout_) g_object_unref(layout_);
    layout_ = kept;
    return;
  }
  if (shared()) {
    // The others keep their lines: this paragraph breaks its own copy.
    g_object_unref(layout_);
    layout_ = nullptr;
  }
  layout();
  pango_layout_set_width(layout_, width);
  pango_layout_set_ellipsize(layout_, ellipsize);
  pango_layout_set_height(layout_, height);
  cache.insert(props_, layout_);
}

namespace {

// Those of the layout pass under way.
thread_local TextLayoutPass::ByText* passParagraphs = nullptr;

}  // namespace

TextLayoutPass::TextLayoutPass() : outer_(passParagraphs) {
  passParagraphs = &paragraphs_;
}

TextLayoutPass::~TextLayoutPass() {
  passParagraphs = outer_;
}

RenderParagraph::~RenderParagraph() {
  if (passParagraphs)
    std::erase_if(*passParagraphs, [this](const auto& entry) { return entry.second == this; });
  if (layout_) g_object_unref(layout_);
}

bool RenderParagraph::adoptUnwrapped() const {
  if (!passParagraphs) return false;
  auto [from, to] = passParagraphs->equal_range(props_.text);
  for (auto it = from; it != to; ++it) {
    const RenderParagraph* other = it->second;
    if (other == this || !other->natural_ || !sameTextLines(other->props_, props_) ||
        pango_layout_get_width(other->layout_) != -1 ||
        pango_layout_get_ellipsize(other->layout_) != PANGO_ELLIPSIZE_NONE ||
        pango_layout_get_height(other->layout_) != -1)
      continue;
    g_object_ref(other->layout_);
    if (layout_) g_object_unref(layout_);
    layout_ = other->layout_;
    natural_ = other->natural_;
    return true;
  }
  return false;
}

const RenderParagraph::Natural& RenderParagraph::natural() const {
  if (natural_) return *natural_;
  // The same text shown the same way elsewhere in this pass has its lines already.
  if (adoptUnwrapped()) return *natural_;
  setBreaking(-1, PANGO_ELLIPSIZE_NONE, -1);
  PangoRectangle logical;
  pango_layout_get_extents(layout_, nullptr, &logical);
  natural_ = Natural{logical.width, pango_layout_get_line_count(layout_)};
  if (passParagraphs) passParagraphs->emplace(props_.text, this);
  return *natural_;
}

bool RenderParagraph::fitsUnwrapped(double width, bool ellipsis) const {
  // Letter spacing is trimmed at the ends of wrapped lines, so widths would not compare.
  if (props_.style.letterSpacing) return false;
  for (const auto& span : props_.spans)
    if (span.style.letterSpacing) return false;
  int limit = std::max(1, int(width * PANGO_SCALE));
  if (!natural_) {
    // Text likely to wrap goes straight to the wrapped layout: measuring it unwrapped first
    // would shape it once more. Text averages about half the font's size a byte; a text that
    // would not fit at 0.4 of it is taken to wrap (at worst it is laid out wrapped, as before).
    double size = props_.style.fontSize.value_or(14);
    for (const auto& span : props_.spans) size = std::min(size, span.style.fontSize.value_or(size));
    if (double(props_.text.size()) * size * 0.4 > width) return false;
  }
  const Natural& n = natural();
  // An ellipsis also stands for lines past maxLines.
  return n.width <= limit && (!ellipsis || !props_.maxLines || n.lines <= *props_.maxLines);
}

void RenderParagraph::prepare(double width) const {
  bool bounded = width < kUnbounded;
  // An ellipsis needs a line limit: maxLines, or one line when the text does not wrap.
  bool ellipsis = props_.overflow == TextOverflow::ellipsis && bounded &&
                  (props_.maxLines || !props_.softWrap);
  bool wraps = bounded && props_.softWrap;
  // Text that breaks no line at this width is laid out as it is without one.
  if (!(wraps || ellipsis) || fitsUnwrapped(width, ellipsis)) {
    natural();
    wraps = ellipsis = false;
  }
  // A negative height caps the lines of each paragraph; Pango ellipsizes the last one.
  setBreaking(wraps || ellipsis ? std::max(1, int(width * PANGO_SCALE)) : -1,
              ellipsis ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE,
              ellipsis && props_.softWrap ? -*props_.maxLines : -1);
}

Size RenderParagraph::measured(double width) const {
  prepare(width);
  PangoRectangle logical;
  pango_layout_get_extents(layout(), nullptr, &logical);
  double w = px(logical.width), h = px(logical.height);
  if (props_.maxLines && pango_layout_get_line_count(layout()) > *props_.maxLines) {
    // Without ellipsis the extra lines are laid out but cut off.
    int y0 = 0, y1 = 0;
    PangoLayoutIter* it = pango_layout_get_iter(layout());
    for (int i = 0; i < *props_.maxLines - 1; ++i) pango_layout_iter_next_line(it);
    pango_layout_iter_get_line_yrange(it, &y0, &y1);
    pango_layout_iter_free(it);
    h = px(y1);
  }
  return {std::ceil(w), std::ceil(h)};
}

Size RenderParagraph::performLayout(const BoxConstraints& c) {
  Size s = measured(c.maxWidth);
  int lines = pango_layout_get_line_count(layout());
  exceeded_ = (props_.maxLines && lines > *props_.maxLines) || pango_layout_is_ellipsized(layout());
  // Aligned text fills the width it is given, so centring has room to act.
  if (props_.textAlign != TextAlign::start && props_.textAlign != TextAlign::left &&
      c.hasBoundedWidth())
    s.width = c.maxWidth;
  if (!props_.softWrap && props_.overflow != TextOverflow::ellipsis && s.width > c.maxWidth + 0.5)
    exceeded_ = true;
  return s;
}

int RenderParagraph::lineCount() const {
  return pango_layout_get_line_count(layout());
}

double RenderParagraph::minIntrinsicWidth(double) const {
  if (widestWord_) return *widestWord_;
  // The widest word: lay out at the narrowest width and take the widest line.
  prepare(1);
  PangoRectangle logical;
  pango_layout_get_extents(layout(), nullptr, &logical);
  widestWord_ = std::ceil(px(logical.width));
  if (hasSize()) prepare(constraints().maxWidth);
  return *widestWord_;
}
double RenderParagraph::maxIntrinsicWidth(double) const {
  bool known = natural_.has_value();
  double w = std::ceil(px(natural().width));
  if (!known && hasSize()) prepare(constraints().maxWidth);
  return w;
}
double RenderParagraph::minIntrinsicHeight(double w) const {
  double h = measured(w).height;
  if (hasSize()) prepare(constraints().maxWidth);
  return h;
}
double RenderParagraph::maxIntrinsicHeight(double w) const { return minIntrinsicHeight(w); }

std::optional<double> RenderParagraph::baseline() const {
  return px(pango_layout_get_baseline(layout()));
}

void RenderParagraph::paint(PaintContext& context, Offset origin) {
  cairo_t* cr = context.cr();
  cairo_save(cr);
  // Lines past maxLines and unwrapped text wider than the box are cut at its edge.
  if (exceeded_) {
    cairo_rectangle(cr, origin.dx, origin.dy, size().width, size().height);
    cairo_clip(cr);
  }
  painting::setColor(cr, props_.style.color.value_or(Colors::black));
  cairo_move_to(cr, origin.dx + alignmentShift(), origin.dy);
  pango_cairo_show_layout(cr, layout());
  cairo_restore(cr);
}

Rect RenderParagraph::paintBounds() const {
  Rect box = RenderBox::paintBounds();
  if (exceeded_) return box;
  // Glyphs may draw a little past their advance (antialiasing, overhanging letters).
  PangoRectangle ink;
  pango_layout_get_pixel_extents(layout(), &ink, nullptr);
  if (ink.width <= 0 || ink.height <= 0) return box;
  double shift = alignmentShift();
  double left = std::min(box.left, ink.x + shift), top = std::min(box.top, double(ink.y));
  double right = std::max(box.left + box.width, ink.x + shift + ink.width);
  double bottom = std::max(box.top + box.height, double(ink.y + ink.height));
  return {left, top, right - left, bottom - top};
}

double RenderParagraph::alignmentShift() const {
  // Pango aligns lines within its layout width; without one, the box places the text.
  if (pango_layout_get_width(layout()) >= 0 || props_.textAlign == TextAlign::start ||
      props_.textAlign == TextAlign::left || props_.textAlign == TextAlign::justify)
    return 0;
  PangoRectangle logical;
  pango_layout_get_extents(layout(), nullptr, &logical);
  double slack = size().width - px(logical.width);
  return props_.textAlign == TextAlign::center ? slack / 2 : slack;
}

const std::function<void()>* RenderParagraph::spanHandlerAt(Offset position) const {
  int index = 0, trailing = 0;
  position.dx -= alignmentShift();
  if (!pango_layout_xy_to_index(layout(), int(position.dx * PANGO_SCALE),
                                int(position.dy * PANGO_SCALE), &index, &trailing))
    return nullptr;
  int at = 0;
  for (const auto& span : props_.spans) {
    int end = at + int(span.text.size());
    if (index >= at && index < end) return span.onTap ? &span.onTap : nullptr;
    at = end;
  }
  return nullptr;
}

int RenderParagraph::offsetAt(Offset local) const {
  return layoutOffsetAt(layout(), {local.dx - alignmentShift(), local.dy});
}

Rect RenderParagraph::caretRect(int offset) const {
  Rect r = layoutCaretRect(layout(), offset);
  r.left += alignmentShift();
  return r;
}

int layoutOffsetAt(PangoLayout* layout, Offset point) {
  const char* text = pango_layout_get_text(layout);
  const int bytes = int(std::strlen(text));
  int index = 0, trailing = 0;
  pango_layout_xy_to_index(layout, int(std::lround(point.dx * PANGO_SCALE)),
                           int(std::lround(point.dy * PANGO_SCALE)), &index, &trailing);
  index = std::clamp(index, 0, bytes);
  // trailing counts the characters (a cluster may hold several) between index and the edge.
  const int offset = int(g_utf8_pointer_to_offset(text, text + index)) + trailing;
  return std::min(offset, int(g_utf8_strlen(text, bytes)));
}

Rect layoutCaretRect(PangoLayout* layout, int offset) {
  const char* text = pango_layout_get_text(layout);
  const int count = int(g_utf8_strlen(text, -1));
  const int index = int(g_utf8_offset_to_pointer(text, std::clamp(offset, 0, count)) - text);
  PangoRectangle strong;
  pango_layout_get_cursor_pos(layout, index, &strong, nullptr);
  return {px(strong.x), px(strong.y), 0, px(strong.height)};
}

bool RenderParagraph::hitTestSelf(Offset) const {
  // Text takes the pointer where it is drawn, as the toolkit's does.
  return true;
}

namespace {

// Icons repeat across a screen: the boxes showing one glyph in one font at one size share a
// layout, shaped once. The colour is the painter's, not the layout's.
PangoLayout* sharedIconLayout(const IconData& icon, double size) {
  static std::unordered_map<std::string, PangoLayout*> layouts;
  // The font, the code point and the size's bits.
  std::string key = icon.fontFamily;
  key.append(reinterpret_cast<const char*>(&icon.codePoint), sizeof icon.codePoint);
  key.append(reinterpret_cast<const char*>(&size), sizeof size);
  if (auto it = layouts.find(key); it != layouts.end())
    return PANGO_LAYOUT(g_object_ref(it->second));
  // A bound for screens that size icons continuously (an animation): boxes keep their own refs.
  if (layouts.size() >= 512) {
    for (auto& [k, held] : layouts) g_object_unref(held);
    layouts.clear();
  }
  // The context first: making it registers the shipped fonts, which iconText asks after once.
  PangoContext* context = layoutPangoContext();
  auto [text, style] = iconText(icon, size, {});
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* font = fontFor(style);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, text.c_str(), int(text.size()));
  layouts.emplace(std::move(key), layout);
  return PANGO_LAYOUT(g_object_ref(layout));
}

}  // namespace

RenderIcon::RenderIcon() = default;

RenderIcon::~RenderIcon() {
  if (layout_) g_object_unref(layout_);
}

void RenderIcon::setIcon(const IconData& icon, double size, Color color) {
  if (hasSize() && icon == icon_ && size == size_ && color == color_) return;
  if (!layout_ || !(icon == icon_) || size != size_) {
    PangoLayout* next = sharedIconLayout(icon, size);
    if (layout_) g_object_unref(layout_);
    layout_ = next;
  }
  icon_ = icon;
  if (size != size_) markNeedsLayout();
  size_ = size;
  color_ = color;
  markNeedsPaint();
}

void RenderIcon::paint(PaintContext& context, Offset origin) {
  if (!layout_) return;
  cairo_t* cr = context.cr();
  PangoRectangle ink, logical;
  pango_layout_get_extents(layout_, &ink, &logical);
  // Glyph boxes of icon fonts differ from their em square: centre the logical box.
  double x = origin.dx + (size().width - px(logical.width)) / 2;
  double y = origin.dy + (size().height - px(logical.height)) / 2;
  painting::setColor(cr, color_);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout_);
}

}  // namespace ui
