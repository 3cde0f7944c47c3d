/*
 * Sizes and paints a set of interface controls and window overlays with cairo and Pango. Layout
 * places the children and keeps what painting reads later, such as a text frame, a card's
 * rectangle or the room for a prefix, so paint depends on a finished layout and adds the origin it
 * is given. The dialog, bottom sheet and menu take the window's size and hold their visible card
 * as a rectangle inside it. The text field and the error box each own a Pango layout that serves
 * both measuring and drawing, and the image box draws through a cairo surface laid over decoded
 * pixels.
 */
#include "engine/layout/control_boxes.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "engine/layout/painting.h"
#include "engine/layout/paragraph.h"
#include "engine/layout/text_pango.h"

namespace ui {

namespace {

// Pango measures in integer units, PANGO_SCALE (1024) to one drawing unit, so 20480 becomes 20.0.
double px(int units) { return double(units) / PANGO_SCALE; }

// The fill consumes the path, so nothing is left over for the next shape, but the source colour
// stays set to c for whatever is drawn after.
void roundedFill(cairo_t* cr, Rect r, double radius, Color c) {
  painting::roundedRect(cr, r, BorderRadius::circular(radius));
  painting::setColor(cr, c);
  cairo_fill(cr);
}

// The one shadow is derived from the elevation: it drops by half of it and blurs by twice it, so 6
// gives an offset of 3 and a blur of 12. An elevation of zero or less adds no shadow.
BoxDecoration card(Color color, double radius, double elevation) {
  BoxDecoration d{.color = color, .borderRadius = BorderRadius::circular(radius)};
  if (elevation > 0)
    d.boxShadow.push_back(
        {.color = Color(0x40000000), .offset = {0, elevation / 2}, .blurRadius = elevation * 2});
  return d;
}

}  // namespace

// Toggle

Size RenderToggle::performLayout(const BoxConstraints& c) {
  if (auto* ch = child()) {
    ch->layout(c.loosen());
    // The child gets 12 on either side and a height of at least 40: a 50 by 20 child makes a 74 by
    // 40 segment and lands at (12, 10). Centring uses the constrained size, so it holds when the
    // parent forces another one.
    Size s = c.constrain({ch->size().width + 24, std::max(40.0, ch->size().height)});
    ch->setOffset({(s.width - ch->size().width) / 2, (s.height - ch->size().height) / 2});
    return s;
  }
  // The switch's size is that of the pill that paint draws from the top-left corner. The 18-unit
  // checkbox and radio marks are centred in their 40 by 40 instead.
  return c.constrain(type == Type::switch_ ? Size{52, 32} : Size{40, 40});
}

void RenderToggle::paint(PaintContext& context, Offset origin) {
  cairo_t* cr = context.cr();
  // An empty value counts as off here. The checkbox alone looks at the value again to draw its
  // mixed state; a radio or a switch without a value is drawn as off.
  bool on = value.value_or(false);
  Color ink = enabled ? (on ? active : inactive) : disabled;
  if (child()) {
    // A segment: its selection is a tint; the outline is the segmented button's.
    if (on) {
      painting::setColor(cr, active.withOpacity(0.16));
      cairo_rectangle(cr, origin.dx, origin.dy, size().width, size().height);
      cairo_fill(cr);
    }
    paintChildren(context, origin);
    return;
  }
  double cx = origin.dx + size().width / 2, cy = origin.dy + size().height / 2;
  switch (type) {
    case Type::checkbox: {
      Rect box{cx - 9, cy - 9, 18, 18};
      // Both on and mixed fill the box and differ in the white mark on it. A value that is present
      // and false falls to the outline below.
      if (on || !value) {
        roundedFill(cr, box, 2, ink);
        painting::setColor(cr, Colors::white);
        cairo_set_line_width(cr, 2);
        if (!value) {  // mixed: a dash
          cairo_move_to(cr, cx - 5, cy);
          cairo_line_to(cr, cx + 5, cy);
        } else {
          cairo_move_to(cr, cx - 5, cy);
          cairo_line_to(cr, cx - 1.5, cy + 3.5);
          cairo_line_to(cr, cx + 5, cy - 4);
        }
        cairo_stroke(cr);
      } else {
        // A stroke straddles its path, so a 2-wide line on a path inset by 1 has its outer edge on
        // the same 18 by 18 square as the filled box, and the box does not change size when
        // ticked.
        painting::roundedRect(cr, {box.left + 1, box.top + 1, 16, 16}, BorderRadius::circular(2));
        painting::setColor(cr, ink);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
      }
      break;
    }
    case Type::radio: {
      // Text painted before leaves a current point, which an arc would join with a line.
      cairo_new_path(cr);
      cairo_arc(cr, cx, cy, 9, 0, 2 * M_PI);
      painting::setColor(cr, ink);
      cairo_set_line_width(cr, 2);
      cairo_stroke(cr);
      if (on) {
        // The stroke above has emptied the path and left the ink as source, so the dot needs
        // neither a new path nor a colour. Its radius of 5 leaves a gap to the ring, whose inner
        // edge is at 8.
        cairo_arc(cr, cx, cy, 5, 0, 2 * M_PI);
        cairo_fill(cr);
      }
      break;
    }
    case Type::switch_: {
      Rect pill{origin.dx, origin.dy, 52, 32};
      if (on) {
        roundedFill(cr, pill, 16, ink);
      } else {
        // Inset by 1 for the 2-wide outline, so that the off pill covers the same 52 by 32 as the
        // filled one.
        painting::roundedRect(cr, {pill.left + 1, pill.top + 1, 50, 30}, BorderRadius::circular(15));
        painting::setColor(cr, track);
        // The path is kept so that the stroke below can follow the same pill.
        cairo_fill_preserve(cr);
        painting::setColor(cr, ink);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
      }
      // The thumb grows and moves when on: centre 36 with radius 12 ends 4 short of the right
      // edge, while centre 16 with radius 8 starts 8 from the left edge.
      double r = on ? 12 : 8;
      cairo_new_path(cr);
      cairo_arc(cr, on ? pill.left + 36 : pill.left + 16, pill.top + 16, r, 0, 2 * M_PI);
      painting::setColor(cr, on ? Colors::white : ink);
      cairo_fill(cr);
      break;
    }
  }
}

// Progress

Size RenderProgress::performLayout(const BoxConstraints& c) {
  // A bar takes the whole width offered, or 200 where the width is unbounded, since an infinite
  // width could not be painted.
  if (linear) return c.constrain({c.hasBoundedWidth() ? c.maxWidth : 200, minHeight});
  return c.constrain({36, 36});
}

void RenderProgress::paint(PaintContext& context, Offset origin) {
  cairo_t* cr = context.cr();
  if (linear) {
    painting::setColor(cr, track);
    cairo_rectangle(cr, origin.dx, origin.dy, size().width, size().height);
    cairo_fill(cr);
    // Without a value the bar shows a fixed 30 percent, and the ring below a quarter turn. A given
    // value is clamped, so 1.4 draws as full rather than past the end.
    double f = value ? std::clamp(*value, 0.0, 1.0) : 0.3;
    painting::setColor(cr, color);
    cairo_rectangle(cr, origin.dx, origin.dy, size().width * f, size().height);
    cairo_fill(cr);
    return;
  }
  // The radius gives up half the stroke so the ring's outer edge stays in the box: 36 across with
  // a stroke of 4 gives 16.
  double r = std::min(size().width, size().height) / 2 - strokeWidth / 2;
  double cx = origin.dx + size().width / 2, cy = origin.dy + size().height / 2;
  cairo_set_line_width(cr, strokeWidth);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  double sweep = value ? std::clamp(*value, 0.0, 1.0) * 2 * M_PI : M_PI / 2;
  cairo_new_path(cr);
  // The arc starts at the top and runs clockwise, because y grows downwards. A value of 0.25
  // sweeps a quarter turn and ends at three o'clock.
  cairo_arc(cr, cx, cy, r, -M_PI / 2, -M_PI / 2 + sweep);
  painting::setColor(cr, color);
  cairo_stroke(cr);
}

// Slider

Size RenderSlider::performLayout(const BoxConstraints& c) {
  return c.constrain({c.hasBoundedWidth() ? c.maxWidth : 200, 48});
}

void RenderSlider::paint(PaintContext& context, Offset origin) {
  cairo_t* cr = context.cr();
  // An empty or reversed range puts the thumb at the start instead of dividing by zero. With min
  // 0, max 200 and value 50 the fraction is 0.25.
  double f = max > min ? std::clamp((value - min) / (max - min), 0.0, 1.0) : 0;
  // The track stops 12 short of each edge, so the thumb of radius 10 stays inside the box at both
  // ends. In a width of 224 it runs from 12 to 212, and a fraction of 0.25 puts the thumb at 62.
  double left = origin.dx + 12, right = origin.dx + size().width - 12;
  double y = origin.dy + size().height / 2, x = left + (right - left) * f;
  // The faint bar spans the whole track and the solid one is laid over its first part; the thumb
  // comes last so that it covers the join.
  roundedFill(cr, {left, y - 2, right - left, 4}, 2, active.withOpacity(0.24));
  roundedFill(cr, {left, y - 2, x - left, 4}, 2, active);
  cairo_arc(cr, x, y, 10, 0, 2 * M_PI);
  painting::setColor(cr, active);
  cairo_fill(cr);
}

// Text field

RenderTextField::RenderTextField() : layout_(pango_layout_new(layoutPangoContext())) {}

// Gives back the reference that pango_layout_new handed to the constructor.
RenderTextField::~RenderTextField() { g_object_unref(layout_); }

// Builds the string the Pango layout holds, which is not always the field's text: it can be the
// hint, dots, or the text with composed input spliced in. With "hello", a selection from 1 to 3
// and "XY" being composed, it is "hXYlo". Byte indices passed to Pango have to refer to this
// string.
std::string RenderTextField::shown() const {
  if (!composing_.empty()) {
    // The input method's text stands in the selection's place until it commits.
    std::string base = obscure_ ? std::string() : text_;
    if (obscure_)
      for (std::size_t i = 0, n = g_utf8_strlen(text_.c_str(), -1); i < n; ++i) base += "•";
    // shownIndex gives byte positions in the text or its dots, which is what base holds at this
    // point. Without a valid selection both ends fall on the end, so the composed text is
    // appended.
    int from = selection_.isValid() ? shownIndex(selection_.start()) : int(base.size());
    int to = selection_.isValid() ? shownIndex(selection_.end()) : int(base.size());
    return base.substr(0, std::size_t(from)) + composing_ + base.substr(std::size_t(to));
  }
  // Tested before the obscuring, so the hint of an empty password field stays readable.
  if (text_.empty()) return decoration_.hintText;
  if (!obscure_) return text_;
  std::string dots;
  for (std::size_t i = 0, n = g_utf8_strlen(text_.c_str(), -1); i < n; ++i) dots += "•";
  return dots;
}

// Takes the whole state of the field at once and sorts the difference into levels of work: return
// early, repaint alone, or shape the text again, with a new layout pass when a property that can
// alter the size has changed.
void RenderTextField::setField(const std::string& text, const TextStyle& style,
                               const InputDecoration& decoration, bool obscure, bool focused,
                               bool enabled, int maxLines, std::optional<int> minLines,
                               TextSelection selection, std::string composing,
                               int composingCursor) {
  bool relayout = text != text_ || composing != composing_ || !(style == style_) || decoration.hintText != decoration_.hintText ||
                  decoration.isDense != decoration_.isDense || obscure != obscure_ ||
                  maxLines != maxLines_ || minLines != minLines_ || decoration.labelText != decoration_.labelText;
  // Whatever asks for a layout also asks for a repaint. The extra properties here change colours,
  // borders or the caret and leave the measured size alone.
  bool repaint = relayout || focused != focused_ || enabled != enabled_ || !(selection == selection_) ||
                 decoration.borderRadius != decoration_.borderRadius ||
                 decoration.borderless != decoration_.borderless ||
                 decoration.filled != decoration_.filled || decoration.fillColor != decoration_.fillColor ||
                 decoration.errorText != decoration_.errorText ||
                 decoration.focusedBorderColor != decoration_.focusedBorderColor ||
                 decoration.focusedBorderWidth != decoration_.focusedBorderWidth;
  // A field that has no size yet goes on even when nothing differs from the defaults, because its
  // Pango layout still has to be filled for the first time.
  if (!repaint && hasSize()) return;
  // Pango shapes its text again after any of its setters, so they run only when what they set
  // changes: a long text costs its shaping once, not at each focus or caret move.
  const bool reshape = relayout || !hasSize() || (!composing.empty() && !(selection == selection_));
  // The comparisons above needed the old members; shown() and shownIndex() below read the new
  // ones. The assignments therefore have to stay between the two.
  text_ = text;
  selection_ = selection;
  composing_ = std::move(composing);
  composingCursor_ = composingCursor;
  style_ = style;
  decoration_ = decoration;
  obscure_ = obscure;
  focused_ = focused;
  enabled_ = enabled;
  // Zero stands for no upper limit, and a negative count is turned into it. performLayout applies
  // its cap for counts above zero.
  maxLines_ = std::max(0, maxLines);
  minLines_ = minLines;
  if (!reshape) {
    markNeedsPaint();
    return;
  }
  std::string s = shown();
  pango_layout_set_text(layout_, s.c_str(), int(s.size()));
  pango_layout_set_wrap(layout_, wrapModeFor(s));
  PangoAttrList* attrs = pango_attr_list_new();
  if (!composing_.empty()) {
    // The composed text is underlined, as input methods show it.
    int from = selection_.isValid() ? shownIndex(selection_.start()) : int(s.size() - composing_.size());
    // Attribute ranges are byte offsets into the shown string with the end excluded. Composed text
    // of three bytes starting at byte 4 is underlined from 4 to 7.
    PangoAttribute* line = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
    line->start_index = guint(from);
    line->end_index = guint(from + int(composing_.size()));
    // The list takes ownership of the attribute, so it is not freed here. The layout holds its own
    // reference to the list, which is why the local one can be dropped below.
    pango_attr_list_insert(attrs, line);
  }
  pango_layout_set_attributes(layout_, attrs);
  pango_attr_list_unref(attrs);
  PangoFontDescription* font = fontFor(style_);
  pango_layout_set_font_description(layout_, font);
  // Pango copies the description when it is set, so this one is still ours to free.
  pango_font_description_free(font);
  if (relayout) markNeedsLayout();
  markNeedsPaint();
}

// Stacks the label's room, the frame and the error or helper line from top to bottom. frame_ and
// prefixRoom_ are left for paint and textOrigin, which work out the text's place from them.
Size RenderTextField::performLayout(const BoxConstraints& c) {
  double width = c.hasBoundedWidth() ? c.maxWidth : 280;
  auto* label = childInSlot("label");
  auto* prefix = childInSlot("prefixIcon");
  auto* suffix = childInSlot("suffixIcon");
  auto* below = childInSlot("error");
  // The one place under the frame goes to the error; the helper is looked up when there is none.
  if (!below) below = childInSlot("helper");
  double top = 0;
  // The label sits above the frame once there is text or a hint to show in it. Its room there is
  // kept while it rests inside the frame, so the field does not move when it rises (what is
  // below would jump under the pointer).
  bool labelAbove = label && (!text_.empty() || !decoration_.hintText.empty());
  if (label) {
    // The label is measured whether it is raised or resting, since its height plus a gap of 4
    // decides where the frame begins.
    label->layout({0, width, 0, kUnbounded});
    top = label->size().height + 4;
  }
  if (labelAbove) label->setOffset({4, 0});
  double start = 16, end = 16;
  if (prefix) {
    // An icon sits in a 48-wide slot; a prefix text longer than that ("/quote/") keeps its width,
    // up to a third of the field, rather than wrapping.
    prefix->layout({0, std::max(48.0, width / 3), 0, 48});
    // The text starts after the slot. A prefix 24 wide keeps the 48, one 60 wide moves the start
    // to 68, which leaves 4 on each side once the prefix is centred in that room.
    start = std::max(48.0, prefix->size().width + 8);
  }
  prefixRoom_ = start;
  if (suffix) {
    suffix->layout({0, 48, 0, 48});
    end = 48;
  }
  // Kept at 1 or more because Pango reads a negative width as no wrapping at all.
  double room = std::max(1.0, width - start - end);
  const bool multiLine = maxLines_ != 1;
  // A single line is not wrapped: it runs on past the frame, and textOrigin shifts it to follow
  // the caret. The width has to be set before the extents are read, since wrapping decides the
  // height.
  pango_layout_set_width(layout_, multiLine ? int(room * PANGO_SCALE) : -1);
  PangoRectangle logical;
  pango_layout_get_extents(layout_, nullptr, &logical);
  // An estimate from the baseline, or from the font size where there is no baseline. A multi-line
  // field replaces it below with the measured height per line whenever the layout has lines.
  double line = px(pango_layout_get_baseline(layout_)) * 1.3;
  if (line <= 0) line = style_.fontSize.value_or(16) * 1.4;
  double textH = px(logical.height);
  if (multiLine) {
    // The laid-out lines' own height, so that a limit falls exactly on a line.
    if (int count = pango_layout_get_line_count(layout_); count > 0 && logical.height > 0)
      line = px(logical.height) / count;
    // With minLines the field follows its text between the two; without, it is maxLines tall.
    int least = minLines_ ? std::max(1, *minLines_) : std::max(1, maxLines_);
    textH = std::max(textH, line * least);
    // An unlimited field skips this cap and grows with its text. Where minLines is above maxLines
    // the larger count wins, so the cap cannot undercut the minimum.
    if (maxLines_ > 0) textH = std::min(textH, line * std::max(maxLines_, least));
  }
  // Text 20 high gives the minimum of 56, or 40 when dense. Text 60 high outgrows both and gives
  // 92, or 76 when dense.
  double frameH = std::max(decoration_.isDense ? 40.0 : 56.0, textH + (decoration_.isDense ? 16 : 32));
  frame_ = {0, top, width, frameH};
  // A resting label sits where the text would begin, centred in the frame's height.
  if (label && !labelAbove) label->setOffset({start, top + (frameH - label->size().height) / 2});
  if (prefix) prefix->setOffset({(start - prefix->size().width) / 2, top + (frameH - prefix->size().height) / 2});
  if (suffix)
    suffix->setOffset({width - 48 + (48 - suffix->size().width) / 2, top + (frameH - suffix->size().height) / 2});
  double bottom = top + frameH;
  if (below) {
    // Inset by 16 on both sides, hence the 32 off the width, and its height joins the total with a
    // gap of 4 above it.
    below->layout({0, width - 32, 0, kUnbounded});
    below->setOffset({16, bottom + 4});
    bottom += below->size().height + 4;
  }
  return c.constrain({width, bottom});
}

// Turns an offset in code points into a byte index in the shown text, without any composed part.
// In "né!" offset 2 is byte 3, or byte 6 when obscured. Offsets outside the text are clamped, and
// an empty text gives 0, which puts the caret at the start of the hint.
int RenderTextField::shownIndex(int offset) const {
  if (text_.empty()) return 0;
  int n = int(g_utf8_strlen(text_.c_str(), -1));
  offset = std::clamp(offset, 0, n);
  // An obscured text shows one three-byte dot per code point.
  if (obscure_) return offset * 3;
  return int(g_utf8_offset_to_pointer(text_.c_str(), offset) - text_.c_str());
}

// The reverse way, from a point in the field to a code point offset. An empty text answers 0 at
// once, because the layout then holds the hint or composed input rather than text.
int RenderTextField::offsetAt(Offset local) const {
  if (text_.empty()) return 0;
  Offset origin = textOrigin();
  int offset = layoutOffsetAt(layout_, {local.dx - origin.dx, local.dy - origin.dy});
  // The layout can be longer than the text while input is being composed, so its offset is cut to
  // the text's length.
  return std::min(offset, int(g_utf8_strlen(text_.c_str(), -1)));
}

// Byte index of the caret in the shown string. While composing, it is the start of the selection
// plus the input method's cursor counted in bytes: start byte 4 and cursor 2 in "né" give 7. The
// cursor is clamped to the composed text, so the pointer arithmetic stays inside it.
int RenderTextField::caretIndex() const {
  if (composing_.empty()) return shownIndex(selection_.extentOffset);
  const char* start = composing_.c_str();
  return shownIndex(selection_.start()) +
         int(g_utf8_offset_to_pointer(
                 start, std::clamp(composingCursor_, 0, int(g_utf8_strlen(start, -1)))) -
             start);
}

// Top-left corner of the text in the field's own coordinates. Painting, the caret and pointer
// positions all go through it, so they agree on how far a long line has moved. Several lines start
// 16 below the frame's top; a single one is centred.
Offset RenderTextField::textOrigin() const {
  const double start = prefixRoom_;
  PangoRectangle logical;
  pango_layout_get_extents(layout_, nullptr, &logical);
  const double y =
      maxLines_ != 1 ? frame_.top + 16 : frame_.top + (frame_.height - px(logical.height)) / 2;
  double x = frame_.left + start;
  if (editing() && maxLines_ == 1) {
    const double room = frame_.width - start - (childInSlot("suffixIcon") ? 48 : 16);
    PangoRectangle caret;
    pango_layout_get_cursor_pos(layout_, caretIndex(), &caret, nullptr);
    // No scroll position is stored: the shift follows from the caret each time. With a room of 200
    // and the caret at 250 the text moves left by 52, so the 2-wide caret ends exactly at the
    // room's edge. A field that is not being edited shows its beginning.
    if (px(caret.x) > room - 2) x -= px(caret.x) - (room - 2);
  }
  return {x, y};
}

std::optional<Rect> RenderTextField::caretRect() const {
  // Before the first layout there is no frame to place a caret in.
  if (!editing() || !hasSize()) return std::nullopt;
  PangoRectangle caret;
  pango_layout_get_cursor_pos(layout_, caretIndex(), &caret, nullptr);
  Offset origin = textOrigin();
  return Rect{origin.dx + px(caret.x), origin.dy + px(caret.y), 2, std::max(px(caret.height), 1.0)};
}

// Fills the selected part of each laid-out line. The indices match the layout while it holds the
// text itself, so paint calls this with a selection that is not collapsed, a text that is not
// empty and nothing being composed.
void RenderTextField::paintSelection(cairo_t* cr, double x, double y, Color colour) const {
  int from = shownIndex(selection_.start()), to = shownIndex(selection_.end());
  PangoLayoutIter* it = pango_layout_get_iter(layout_);
  do {
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
    PangoRectangle extent;
    pango_layout_iter_get_line_extents(it, nullptr, &extent);
    int* ranges = nullptr;
    int count = 0;
    // One line can give several ranges, because text of mixed direction may show a continuous
    // selection in separate pieces. Pango allocates the array of start and end pairs, and it is
    // freed for each line.
    pango_layout_line_get_x_ranges(line, from, to, &ranges, &count);
    painting::setColor(cr, colour);
    for (int i = 0; i < count; ++i)
      cairo_rectangle(cr, x + px(ranges[2 * i]), y + px(extent.y), px(ranges[2 * i + 1] - ranges[2 * i]),
                      px(extent.height));
    cairo_fill(cr);
    g_free(ranges);
  } while (pango_layout_iter_next_line(it));
  pango_layout_iter_free(it);
}

void RenderTextField::paint(PaintContext& context, Offset origin) {
  cairo_t* cr = context.cr();
  Rect f{origin.dx + frame_.left, origin.dy + frame_.top, frame_.width, frame_.height};
  // An error's colour wins over the focus colour, while the line's weight below still follows the
  // focus.
  Color line = decoration_.errorText ? Color(0xffb3261e)
               : focused_             ? decoration_.focusedBorderColor.value_or(kPrimary)
                                      : kOutline;
  double weight = focused_ ? std::max(0.0, decoration_.focusedBorderWidth) : 1;
  if (decoration_.filled)
    roundedFill(cr, f, decoration_.borderRadius ? decoration_.borderRadius->topLeft : 4,
                decoration_.fillColor.value_or(Color(0xffe6e0e9)));
  if (decoration_.borderless) {
    // Framed by what holds it.
  } else if (decoration_.borderRadius || !decoration_.filled) {
    // Outlined unless the field is filled without a radius.
    painting::roundedRect(cr, {f.left + weight / 2, f.top + weight / 2, f.width - weight, f.height - weight},
                          decoration_.borderRadius.value_or(BorderRadius::circular(4)));
    // The path runs half the line's weight inside the frame, so the stroke's outer edge meets the
    // frame at any weight. A disabled field gets a faint line whatever its error or focus.
    painting::setColor(cr, enabled_ ? line : Color(0x1f000000));
    cairo_set_line_width(cr, weight);
    cairo_stroke(cr);
  } else {
    // A filled field without a radius has a line along its bottom edge alone, drawn as a strip so
    // that it lies fully inside the frame.
    painting::setColor(cr, line);
    cairo_rectangle(cr, f.left, f.top + f.height - weight, f.width, weight);
    cairo_fill(cr);
  }
  double start = prefixRoom_;
  // The same room as in textOrigin, with 48 kept for a suffix and 16 otherwise. The two have to
  // stay equal, or the shifted caret would fall outside the clip.
  double room = f.width - start - (childInSlot("suffixIcon") ? 48 : 16);
  // The clip keeps a shifted line from running over the icons and tall text from leaving the
  // frame. It is undone before the children are painted, as the label and the helper lie outside
  // it.
  cairo_save(cr);
  cairo_rectangle(cr, f.left + start, f.top, room, f.height);
  cairo_clip(cr);
  const Offset text = textOrigin();
  const double x = origin.dx + text.dx, y = origin.dy + text.dy;
  PangoRectangle caret{};
  if (editing()) {
    pango_layout_get_cursor_pos(layout_, caretIndex(), &caret, nullptr);
    // The selection goes under the text and the caret over it. An empty text has nothing to mark,
    // since the layout then shows the hint.
    if (!selection_.isCollapsed() && !text_.empty() && composing_.empty())
      paintSelection(cr, x, y, decoration_.focusedBorderColor.value_or(kPrimary).withOpacity(0.3));
  }
  Color ink = style_.color.value_or(Colors::black);
  const bool hint = text_.empty() && composing_.empty();
  painting::setColor(cr, hint ? ink.withOpacity(0.6) : enabled_ ? ink : ink.withOpacity(0.38));
  // Pango draws the layout with its top-left corner at cairo's current point.
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout_);
  if (editing()) {
    painting::setColor(cr, decoration_.focusedBorderColor.value_or(kPrimary));
    cairo_rectangle(cr, x + px(caret.x), y + px(caret.y), 2, std::max(px(caret.height), 1.0));
    cairo_fill(cr);
  }
  cairo_restore(cr);
  paintChildren(context, origin);
}

// Drop-down

Size RenderDropdown::performLayout(const BoxConstraints& c) {
  auto* value = childInSlot("value");
  auto* icon = childInSlot("icon");
  auto* label = childInSlot("label");
  double iconW = 0;
  if (icon) {
    // The icon is measured first because the value gets the width it leaves.
    icon->layout(c.loosen());
    iconW = icon->size().width;
  }
  double width = expanded && c.hasBoundedWidth() ? c.maxWidth : 0;
  double valueW = 0, valueH = 0;
  if (value) {
    // The 24 is the 12 kept at each side: with 300 available and an icon of 24, the value may be
    // up to 252 wide.
    value->layout({0, std::max(0.0, (c.hasBoundedWidth() ? c.maxWidth : 400) - iconW - 24), 0, kUnbounded});
    valueW = value->size().width;
    valueH = value->size().height;
  }
  frameTop_ = 0;
  double labelW = 0;
  if (label) {
    label->layout({0, c.hasBoundedWidth() ? c.maxWidth : kUnbounded, 0, kUnbounded});
    label->setOffset({4, 0});
    labelW = label->size().width + 4;
    frameTop_ = label->size().height + 4;
  }
  // A drop-down that is not expanded wraps its content: a value of 80 and an icon of 24 make 128,
  // unless the label with its indent of 4 is wider.
  if (!expanded) width = std::max(valueW + iconW + 24, labelW);
  const double frameH = std::max(48.0, valueH + 16);
  Size s = c.constrain({width, frameTop_ + frameH});
  if (value) value->setOffset({12, frameTop_ + (frameH - valueH) / 2});
  // Placed from the constrained width, so the icon stays at the right edge when the parent makes
  // the box wider than its content.
  if (icon) icon->setOffset({s.width - 12 - iconW, frameTop_ + (frameH - icon->size().height) / 2});
  return s;
}

void RenderDropdown::paint(PaintContext& context, Offset origin) {
  cairo_t* cr = context.cr();
  if (outlined) {
    // The frame leaves out the label's room above it. The half-unit insets put a 1-wide stroke
    // fully inside the box.
    const double frameH = std::max(0.0, size().height - frameTop_);
    painting::roundedRect(cr, {origin.dx + 0.5, origin.dy + frameTop_ + 0.5, size().width - 1, frameH - 1},
                          BorderRadius::circular(4));
    painting::setColor(cr, kOutline);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
  paintChildren(context, origin);
}

// Dialog

Size RenderDialog::performLayout(const BoxConstraints& c) {
  // The dialog takes the whole window and centres its card in it. Without bounds on both axes it
  // falls back to 800 by 600.
  Size window = c.hasBoundedWidth() && c.hasBoundedHeight() ? c.biggest() : Size{800, 600};
  double w = width.value_or(std::clamp(window.width - inset.horizontal(), 280.0, 560.0));
  // The minimum of 280 gives way in a narrow window: 300 wide with 80 of horizontal inset leaves
  // 220, and the card takes that.
  w = std::min(w, std::max(0.0, window.width - inset.horizontal()));
  double maxH = std::max(0.0, window.height - inset.vertical());
  auto* title = childInSlot("title");
  auto* content = childInSlot("content");
  std::vector<RenderBox*> actions;
  for (auto* ch : children())
    if (ch->slot == "action") actions.push_back(ch);
  double y = 24;
  if (title) {
    title->layout({0, w - 48, 0, kUnbounded});
    title->setOffset({24, y});
    y += title->size().height + 16;
  }
  double actionsH = 0;
  // The actions are measured before the content, since their height decides what the content may
  // use. The tallest one sets the height of the row.
  for (auto* a : actions) {
    a->layout({0, w - 48, 0, kUnbounded});
    actionsH = std::max(actionsH, a->size().height);
  }
  // With actions the footer holds 24 above the row and 24 below it; without them it is the bottom
  // padding alone.
  double footer = actions.empty() ? 24 : actionsH + 24 + 24;
  if (content) {
    // The content gives way when space is short, so that title and actions keep their room. With a
    // limit of 500, y at 64 and a footer of 88 it may be 348 tall.
    content->layout({0, w - 48, 0, std::max(0.0, maxH - y - footer)});
    content->setOffset({24, y});
    y += content->size().height;
  }
  // Children that are neither: a plain dialog's body fills the surface.
  for (auto* ch : children())
    if (ch != title && ch != content && ch->slot != "action") {
      ch->layout({0, w, 0, maxH});
      ch->setOffset({0, 0});
      // Such a body starts at the card's top and makes the card at least as tall as itself.
      // Without actions the bottom padding is dropped too, so the body reaches the lower edge.
      y = std::max(y, ch->size().height);
      footer = actions.empty() ? 0 : footer;
    }
  double h = std::min(maxH, y + footer);
  // Actions are placed from the right so that the last one ends 24 from the edge, with gaps of 8.
  // In a card 400 wide, widths of 60 and 80 land at 228 and 296. Lower ones are centred in the
  // row's height.
  double ax = w - 24;
  for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
    ax -= (*it)->size().width;
    (*it)->setOffset({ax, h - 24 - actionsH + (actionsH - (*it)->size().height) / 2});
    ax -= 8;
  }
  surface_ = {(window.width - w) / 2, (window.height - h) / 2, w, h};
  // Offsets were set relative to the card and are moved into window coordinates here. This works
  // because each child received a fresh offset in this pass; one left over from an earlier pass
  // would drift further with every layout.
  for (auto* ch : children()) ch->setOffset(ch->offset() + Offset{surface_.left, surface_.top});
  return c.constrain(window);
}

void RenderDialog::paint(PaintContext& context, Offset origin) {
  Rect r{origin.dx + surface_.left, origin.dy + surface_.top, surface_.width, surface_.height};
  painting::paintDecoration(context.cr(), r, card(background, 28, 6));
  paintChildren(context, origin);
}

// Bottom sheet

Size RenderBottomSheet::performLayout(const BoxConstraints& c) {
  Size window = c.hasBoundedWidth() && c.hasBoundedHeight() ? c.biggest() : Size{800, 600};
  // As wide as the window, as the desktop's sheets are.
  double w = window.width;
  // An explicit factor wins, then a scroll-controlled sheet may use the full height, and any other
  // stops at nine sixteenths: 450 in a window of 800.
  double maxH = window.height * heightFactor.value_or(scrollControlled ? 1.0 : 9.0 / 16.0);
  // The handle gets a strip of its own unless it is drawn on the content.
  double top = dragHandle && !handleOnContent() ? 22 : 0;
  double h = top;
  if (auto* ch = child()) {
    // The width is forced to the sheet's. With a height factor the minimum height equals the
    // maximum, so the content fills the sheet exactly; otherwise it may be shorter and the sheet
    // shrinks to it.
    ch->layout({w, w, heightFactor ? std::max(0.0, maxH - top) : 0, std::max(0.0, maxH - top)});
    h += ch->size().height;
  }
  // Anchored at the bottom: a sheet 300 high in a window of 800 starts at 500.
  surface_ = {(window.width - w) / 2, window.height - h, w, h};
  if (auto* ch = child()) ch->setOffset({surface_.left, surface_.top + top});
  return c.constrain(window);
}

void RenderBottomSheet::paint(PaintContext& context, Offset origin) {
  cairo_t* cr = context.cr();
  Rect r{origin.dx + surface_.left, origin.dy + surface_.top, surface_.width, surface_.height};
  // A sheet without a colour of its own leaves its content to draw the card: no shadow either,
  // or a sheet that draws a shorter card of its own would show one above it.
  if (background.alpha() > 0) {
    BoxDecoration d = card(background, 0, 1);
    d.borderRadius = BorderRadius{28, 28, 0, 0};
    painting::paintDecoration(cr, r, d);
  }
  // On a clear sheet the handle is drawn over the content, which paints the card.
  auto handle = dragHandleRect();
  // Reads the optional without a test, so both calls check it first. They exclude each other, so
  // the handle is painted once, before or after the content.
  auto paintHandle = [&] {
    roundedFill(cr, {origin.dx + handle->left, origin.dy + handle->top, handle->width, handle->height}, 2,
                kOutline.withOpacity(0.6));
  };
  if (handle && !handleOnContent()) paintHandle();
  paintChildren(context, origin);
  if (handle && handleOnContent()) paintHandle();
}

std::optional<Rect> RenderBottomSheet::dragHandleRect() const {
  if (!dragHandle) return std::nullopt;
  // Given in the box's own coordinates and centred across the sheet. In its own strip the offset
  // of 9 centres the 4-high handle in the 22 that layout reserves.
  return Rect{surface_.left + surface_.width / 2 - 16, surface_.top + (handleOnContent() ? 6 : 9), 32, 4};
}

// Snack bar

Size RenderSnackBar::performLayout(const BoxConstraints& c) {
  double width = c.hasBoundedWidth() ? c.maxWidth : 400;
  const auto& parts = children();
  // The first child is the message and the rest sit at the right end. Those are measured first,
  // each up to half the width, because the message gets what remains. In a bar 400 wide, one of 80
  // brings used to 104 and leaves the message 280.
  double used = 16, tallest = 0;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    parts[i]->layout({0, width / 2, 0, kUnbounded});
    used += parts[i]->size().width + 8;
    tallest = std::max(tallest, parts[i]->size().height);
  }
  if (!parts.empty()) {
    parts[0]->layout({0, std::max(0.0, width - used - 16), 0, kUnbounded});
    tallest = std::max(tallest, parts[0]->size().height);
  }
  // Leaves 14 above and below the tallest part: 20 gives the minimum of 48, and 40 gives 68.
  double h = std::max(48.0, tallest + 28);
  double x = width - 8;
  // Walks back from the last part to the second, which keeps their order from left to right. The
  // test comes before the decrement takes effect, so an empty list or a lone message ends the loop
  // at once.
  for (std::size_t i = parts.size(); i-- > 1;) {
    x -= parts[i]->size().width;
    parts[i]->setOffset({x, (h - parts[i]->size().height) / 2});
    x -= 8;
  }
  if (!parts.empty()) parts[0]->setOffset({16, (h - parts[0]->size().height) / 2});
  return c.constrain({width, h});
}

void RenderSnackBar::paint(PaintContext& context, Offset origin) {
  painting::paintDecoration(context.cr(), {origin.dx, origin.dy, size().width, size().height},
                            card(background, 4, 3));
  paintChildren(context, origin);
}

// Menu

Size RenderMenu::performLayout(const BoxConstraints& c) {
  Size window = c.hasBoundedWidth() && c.hasBoundedHeight() ? c.biggest() : Size{800, 600};
  // The width grows from 112 to the widest row's intrinsic width plus 24, so a row of 150 gives
  // 174. The limits below are applied afterwards.
  double w = 112;
  for (auto* ch : children())
    w = std::max(w, readsGeometryOf(ch)->maxIntrinsicWidth(kUnbounded) + 24);
  // Its own width stops at 280, but a menu is never narrower than the field that opened it.
  w = std::min(std::max(std::min(w, 280.0), minWidth), window.width - 16);
  double y = 8;
  for (auto* ch : children()) {
    // All rows get the same width and at least 48 in height, so their highlights and touch areas
    // line up.
    ch->layout({w, w, 48, kUnbounded});
    ch->setOffset({0, y});
    y += ch->size().height;
  }
  // The height stops 16 short of the window's. Rows past it keep their places and are cut off by
  // the clip in paint.
  double h = std::min(y + 8, window.height - 16);
  Offset at = position ? *position : Offset{(window.width - w) / 2, (window.height - h) / 2};
  // Kept inside the window, so a menu opened near an edge stays whole.
  at.dx = std::clamp(at.dx, 8.0, std::max(8.0, window.width - w - 8));
  // In a window 600 high, a menu of 200 asked for at 500 moves up to 392. The inner maximum keeps
  // the upper bound from falling below 8, which std::clamp requires when the menu leaves no spare
  // room.
  at.dy = std::clamp(at.dy, 8.0, std::max(8.0, window.height - h - 8));
  surface_ = {at.dx, at.dy, w, h};
  // The rows were stacked from the card's own top and now move with it to its final place.
  for (auto* ch : children()) ch->setOffset(ch->offset() + at);
  return c.constrain(window);
}

void RenderMenu::paint(PaintContext& context, Offset origin) {
  Rect r{origin.dx + surface_.left, origin.dy + surface_.top, surface_.width, surface_.height};
  painting::paintDecoration(context.cr(), r, card(background, 4, 3));
  cairo_save(context.cr());
  // Rows beyond a shortened card would otherwise be painted over the page below it.
  cairo_rectangle(context.cr(), r.left, r.top, r.width, r.height);
  cairo_clip(context.cr());
  paintChildren(context, origin);
  cairo_restore(context.cr());
}

// Tooltip

Size RenderTooltip::performLayout(const BoxConstraints& c) {
  auto* body = childInSlot("child");
  Size s = c.smallest();
  if (body) {
    body->layout(c);
    body->setOffset({});
    s = body->size();
  }
  if (auto* message = childInSlot("message")) {
    // The message is measured here but left out of the returned size, so a tooltip does not move
    // anything around its target.
    message->layout({0, 320, 0, kUnbounded});
    // Centred 12 below the target; this is a wish that labelAt corrects against the window's
    // edges.
    message->setOffset({(s.width - message->size().width) / 2, s.height + 12});
  }
  return s;
}

// Computes the label's box, padding included, in the coordinates of the origin passed in, which
// must be relative to the root for the edge tests to hold. paint and paintBounds share it, so the
// repainted area matches what is drawn.
std::optional<Rect> RenderTooltip::labelAt(Offset origin) const {
  auto* message = childInSlot("message");
  if (!message) return std::nullopt;
  Offset at = origin + message->offset();
  // A tooltip's box stays inside the window, as a desktop keeps its tooltips on the screen.
  const RenderBox* root = this;
  while (root->parent()) root = root->parent();
  constexpr double kPad = 8, kMargin = 4;
  const double right = root->size().width - kMargin - kPad - message->size().width;
  // In a root 800 wide, a message of 100 may start at 688 at most, and its box then ends at 796.
  // The left limit is applied last, so a message too wide for the root keeps its beginning
  // visible.
  at.dx = std::max(kMargin + kPad, std::min(at.dx, right));
  // Above its target when there is no room under it.
  const double height = message->size().height;
  // With a root 600 high, a target at 560 that is 20 high and a message of 16, the label would
  // start at 592 and run out below. It moves to 532, which leaves 12 between the message and the
  // target's top.
  if (at.dy + height + 4 + kMargin > root->size().height)
    at.dy = std::max(kMargin + 4, origin.dy - 12 - height);
  return Rect{at.dx - kPad, at.dy - 4, message->size().width + 2 * kPad, height + 8};
}

Rect RenderTooltip::paintBounds() const {
  // The label lies outside the target: a repaint of only what changed has to reach it, both when
  // it shows and where it was once it goes.
  const Rect own = RenderBox::paintBounds();
  const Rect global = globalRect();
  const auto label = labelAt({global.left, global.top});
  if (!label) return own;
  // labelAt worked in global coordinates, so the box's global position is taken off before the two
  // rectangles are joined. The result can reach left of or above zero.
  const double left = std::min(own.left, label->left - global.left);
  const double top = std::min(own.top, label->top - global.top);
  const double right = std::max(own.left + own.width, label->left + label->width - global.left);
  const double bottom = std::max(own.top + own.height, label->top + label->height - global.top);
  return {left, top, right - left, bottom - top};
}

void RenderTooltip::paint(PaintContext& context, Offset origin) {
  // The children are painted by hand rather than through paintChildren, because the message must
  // not appear in the normal order.
  if (auto* body = childInSlot("child")) context.paintChild(*body, origin + body->offset());
  if (const auto label = labelAt(origin)) {
    auto* message = childInSlot("message");
    const Rect box = *label;
    // Above the boxes painted later and out of the clips of scroll views and groups around it.
    context.paintOnTop([message, box](PaintContext& top) {
      roundedFill(top.cr(), box, 4, Color(0xe6616161));
      // Adding 8 and 4 undoes the padding that labelAt put around the message. The callback holds
      // copies of the pointer and the box, so it does not rely on this method's locals.
      top.paintChild(*message, {box.left + 8, box.top + 4});
    });
  }
}

// Tab bar

Size RenderTabBar::performLayout(const BoxConstraints& c) {
  const auto& tabs = children();
  double width = c.hasBoundedWidth() ? c.maxWidth : 0;
  double h = 48;
  for (auto* t : tabs) h = std::max(h, readsGeometryOf(t)->maxIntrinsicHeight(kUnbounded) + 16);
  double x = 0;
  // Fixed tabs share the width equally; the test for an empty list avoids a division by zero.
  double share = tabs.empty() ? 0 : width / double(tabs.size());
  for (auto* t : tabs) {
    // A scrollable tab takes its own intrinsic width plus 32, and the bar becomes as long as their
    // sum.
    double w = scrollable ? t->maxIntrinsicWidth(h) + 32 : share;
    t->layout({w, w, h, h});
    t->setOffset({x, 0});
    x += w;
  }
  return c.constrain({scrollable ? x : width, h});
}

void RenderTabBar::paint(PaintContext& context, Offset origin) {
  cairo_t* cr = context.cr();
  // The thin line along the bottom comes first, so the 3-high indicator covers it under the
  // selected tab.
  painting::setColor(cr, Color(0x1f000000));
  cairo_rectangle(cr, origin.dx, origin.dy + size().height - 1, size().width, 1);
  cairo_fill(cr);
  const auto& tabs = children();
  if (!tabs.empty()) {
    // The indicator's position may lie between two tabs and blends their offsets and widths. With
    // tabs 100 wide, 1.25 mixes tabs 1 and 2 by a quarter and starts at 125. On the last tab both
    // indices are the same, so the blend stays on that tab.
    int i = std::clamp(int(std::floor(indicatorAt)), 0, int(tabs.size()) - 1);
    int j = std::min(i + 1, int(tabs.size()) - 1);
    double f = indicatorAt - i;
    double left = tabs[i]->offset().dx * (1 - f) + tabs[j]->offset().dx * f;
    double w = tabs[i]->size().width * (1 - f) + tabs[j]->size().width * f;
    painting::setColor(cr, indicator);
    cairo_rectangle(cr, origin.dx + left, origin.dy + size().height - 3, w, 3);
    cairo_fill(cr);
  }
  paintChildren(context, origin);
}

// Segmented button

Size RenderSegmented::performLayout(const BoxConstraints& c) {
  const auto& segments = children();
  double each = 0;
  // Every segment gets the width of the widest one plus 24, limited to an equal share of the room.
  // Contents of 50 and 70 give 94 each, or 75 each within 150.
  for (auto* s : segments) each = std::max(each, readsGeometryOf(s)->maxIntrinsicWidth(40) + 24);
  if (c.hasBoundedWidth() && !segments.empty())
    each = std::min(each, c.maxWidth / double(segments.size()));
  double x = 0;
  for (auto* s : segments) {
    s->layout({each, each, 40, 40});
    s->setOffset({x, 0});
    x += each;
  }
  return c.constrain({x, 40});
}

void RenderSegmented::paint(PaintContext& context, Offset origin) {
  cairo_t* cr = context.cr();
  Rect r{origin.dx + 0.5, origin.dy + 0.5, size().width - 1, size().height - 1};
  cairo_save(cr);
  // The clip rounds off the tints of the outer segments, which are plain rectangles. It is lifted
  // before the outline is drawn, so that the clip does not trim the line, and the outline follows
  // the children so their tints do not cover it.
  painting::clipRounded(cr, {origin.dx, origin.dy, size().width, size().height}, BorderRadius::circular(20));
  paintChildren(context, origin);
  cairo_restore(cr);
  painting::setColor(cr, kOutline);
  cairo_set_line_width(cr, 1);
  painting::roundedRect(cr, r, BorderRadius::circular(20));
  cairo_stroke(cr);
  const auto& segments = children();
  // Dividers start at the second segment, since the outline already closes the first. The lines
  // gather in one path and are stroked together.
  for (std::size_t i = 1; i < segments.size(); ++i) {
    double x = origin.dx + segments[i]->offset().dx + 0.5;
    cairo_move_to(cr, x, origin.dy);
    cairo_line_to(cr, x, origin.dy + size().height);
  }
  cairo_stroke(cr);
}

// Image

RenderImage::RenderImage() = default;

// The body runs before the members are destroyed, so the surface goes while the pixels it draws
// from still exist.
RenderImage::~RenderImage() {
  if (surface_) cairo_surface_destroy(surface_);
}

void RenderImage::setBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
  // Compares the pointers and not the contents: the same vector given again costs no decoding, and
  // a changed picture has to come in a new one.
  if (bytes == bytes_) return;
  bytes_ = std::move(bytes);
  // The old surface reads the pixels held by decoded_, so it is released before decoded_ is
  // replaced.
  if (surface_) cairo_surface_destroy(surface_);
  surface_ = nullptr;
  // Kept in a member because cairo uses the pixels in place without copying them. If decoding
  // gives nothing, or cairo wants a row length other than four bytes per pixel, surface_ stays
  // null and the box measures and paints as empty.
  decoded_ = decodedImage(bytes_);
  // The surface draws from the shared pixels, which it never writes.
  if (decoded_ && decoded_->width > 0 &&
      cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, decoded_->width) == decoded_->width * 4)
    surface_ = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(decoded_->pixels.data())),
        CAIRO_FORMAT_ARGB32, decoded_->width, decoded_->height, decoded_->width * 4);
  markNeedsLayout();
}

Size RenderImage::imageSize() const {
  if (!surface_) return {};
  return {double(cairo_image_surface_get_width(surface_)), double(cairo_image_surface_get_height(surface_))};
}

// One given dimension derives the other from the picture's proportions: a 400 by 200 picture with
// width 100 becomes 50 high. Both given are used as they are, and without a picture the missing
// one stays 0.
Size RenderImage::performLayout(const BoxConstraints& c) {
  Size natural = imageSize();
  double w = width.value_or(0), h = height.value_or(0);
  if (!width && !height) {
    w = natural.width;
    h = natural.height;
  } else if (!height && natural.width > 0) {
    h = w * natural.height / natural.width;
  } else if (!width && natural.height > 0) {
    w = h * natural.width / natural.height;
  }
  return c.constrain({w, h});
}

void RenderImage::paint(PaintContext& context, Offset origin) {
  // Besides skipping useless work, this keeps a zero scale from reaching cairo, which would put
  // the context into an error state.
  if (!surface_ || size().width <= 0 || size().height <= 0) return;
  cairo_t* cr = context.cr();
  Size n = imageSize();
  // The plain ratios stretch the picture to the box, and the cases below adjust them. For 400 by
  // 200 in a box of 100 by 100 they are 0.25 and 0.5: contain takes 0.25 and draws 100 by 50,
  // while cover takes 0.5 and draws 200 by 100 with 50 cut off at each side.
  double sx = size().width / n.width, sy = size().height / n.height;
  switch (fit) {
    case BoxFit::fill: break;
    case BoxFit::contain: sx = sy = std::min(sx, sy); break;
    case BoxFit::cover: sx = sy = std::max(sx, sy); break;
    case BoxFit::fitWidth: sy = sx; break;
    case BoxFit::fitHeight: sx = sy; break;
    case BoxFit::none: sx = sy = 1; break;
    case BoxFit::scaleDown: sx = sy = std::min({1.0, sx, sy}); break;
  }
  double w = n.width * sx, h = n.height * sy;
  cairo_save(cr);
  cairo_rectangle(cr, origin.dx, origin.dy, size().width, size().height);
  cairo_clip(cr);
  const double left = origin.dx + (size().width - w) / 2, top = origin.dy + (size().height - h) / 2;
  // The first clip cuts what overflows the box. This second one holds painting to the picture's
  // own area, because the padded edges set below would otherwise smear across the rest of the box.
  cairo_rectangle(cr, left, top, w, h);
  cairo_clip(cr);
  // Translated before scaling, as left and top are in unscaled units.
  cairo_translate(cr, left, top);
  cairo_scale(cr, sx, sy);
  cairo_set_source_surface(cr, surface_, 0, 0);
  // A scaled picture's edge pixels would blend with transparency outside it; images that meet
  // (map tiles) then show the page through a seam.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_restore(cr);
}

// Error

RenderErrorBox::RenderErrorBox() : layout_(pango_layout_new(layoutPangoContext())) {}

RenderErrorBox::~RenderErrorBox() { g_object_unref(layout_); }

void RenderErrorBox::setMessage(const std::string& message) {
  // The message is not stored separately: the layout's own text is compared, so an unchanged
  // message causes no new layout.
  const char* now = pango_layout_get_text(layout_);
  if (now && message == now) return;
  pango_layout_set_text(layout_, message.c_str(), int(message.size()));
  PangoFontDescription* font = fontFor({.fontSize = 13});
  pango_layout_set_font_description(layout_, font);
  pango_font_description_free(font);
  pango_layout_set_wrap(layout_, wrapModeFor(message));
  markNeedsLayout();
}

Size RenderErrorBox::performLayout(const BoxConstraints& c) {
  double w = c.hasBoundedWidth() ? c.maxWidth : 320;
  // Leaves a margin of 8 on each side, so a width of 320 wraps at 304. The width is set before the
  // extents are read because the wrapped lines decide the height.
  pango_layout_set_width(layout_, int(std::max(1.0, w - 16) * PANGO_SCALE));
  PangoRectangle logical;
  pango_layout_get_extents(layout_, nullptr, &logical);
  return c.constrain({w, px(logical.height) + 16});
}

void RenderErrorBox::paint(PaintContext& context, Offset origin) {
  cairo_t* cr = context.cr();
  painting::setColor(cr, Color(0xffb3261e));
  cairo_rectangle(cr, origin.dx, origin.dy, size().width, size().height);
  cairo_fill(cr);
  // A message taller than the height the box was given is cut at its edge instead of running over
  // what lies below.
  cairo_save(cr);
  cairo_rectangle(cr, origin.dx, origin.dy, size().width, size().height);
  cairo_clip(cr);
  painting::setColor(cr, Colors::white);
  cairo_move_to(cr, origin.dx + 8, origin.dy + 8);
  pango_cairo_show_layout(cr, layout_);
  cairo_restore(cr);
}

}  // namespace ui
