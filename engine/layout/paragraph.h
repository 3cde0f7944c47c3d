// Text laid out and painted by Pango: wrapping at the width given, line limits, ellipsis, rich
// spans. Works headless (Pango's Cairo font map needs no display).
#pragma once

#include <pango/pango.h>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/layout/render_box.h"
#include "engine/widgets/text.h"

namespace ui {

class RenderParagraph : public RenderBox {
 public:
  RenderParagraph();
  ~RenderParagraph() override;
  const char* kindName() const override { return "Text"; }

  // Takes the text's content and look; relayouts only when something that moves lines changed.
  void setText(const RawTextProps& props);
  const std::string& text() const { return props_.text; }

  // Lines in the last layout and whether maxLines cut the text short.
  int lineCount() const;
  bool didExceedMaxLines() const { return exceeded_; }

  double minIntrinsicWidth(double h) const override;
  double maxIntrinsicWidth(double h) const override;
  double minIntrinsicHeight(double w) const override;
  double maxIntrinsicHeight(double w) const override;
  std::optional<double> baseline() const override;
  void paint(PaintContext& context, Offset origin) override;
  Rect paintBounds() const override;
  // Taps on a span with a handler land on the paragraph.
  bool hitTestSelf(Offset position) const override;
  // The tap handler of the span under position, if any.
  const std::function<void()>* spanHandlerAt(Offset position) const;
  // The text offset (code points) nearest a point in the box, and the caret's rectangle (no
  // width) before an offset, in the box's coordinates, as last laid out.
  int offsetAt(Offset local) const;
  Rect caretRect(int offset) const;

 protected:
  Size performLayout(const BoxConstraints& c) override;

 private:
  // Sets layout_ up for a width (kUnbounded: one line per paragraph).
  void prepare(double width) const;
  Size measured(double width) const;
  // The text on its own lines, unwrapped: measured once per text, it leaves the layout unbounded.
  struct Natural {
    int width = 0;  // Pango units
    int lines = 0;
  };
  const Natural& natural() const;
  // Whether the text laid out at width breaks no line: then it is laid out unbounded, which Pango
  // shapes once instead of twice (a line that fits a width is shaped again at its end).
  bool fitsUnwrapped(double width, bool ellipsis) const;
  // Where paint puts the layout's left edge: Pango aligns lines only within a layout width.
  double alignmentShift() const;
  // Gives layout_ the text, attributes and alignment of props_.
  void configure() const;
  // layout_, made and configured when first needed (a paragraph that takes another's never is).
  PangoLayout* layout() const;
  // Whether other paragraphs hold layout_ too: it is copied before it is broken differently.
  bool shared() const;
  // Sets layout_'s width, ellipsis and height (Pango's), on a layout of this paragraph's own.
  void setBreaking(int width, PangoEllipsizeMode ellipsize, int height) const;
  // Takes the unwrapped layout of an equal paragraph laid out earlier in the pass, if any.
  bool adoptUnwrapped() const;

  RawTextProps props_;
  mutable PangoLayout* layout_ = nullptr;
  bool exceeded_ = false;
  mutable std::optional<Natural> natural_;
  mutable std::optional<double> widestWord_;
};

// While one lives (a render tree's layout), paragraphs that show the same text the same way
// share one Pango layout, laid out once, until one needs its lines broken otherwise.
class TextLayoutPass {
 public:
  // The paragraphs of the pass that have their unwrapped lines, by text.
  using ByText = std::unordered_multimap<std::string_view, const RenderParagraph*>;
  TextLayoutPass();
  ~TextLayoutPass();
  TextLayoutPass(const TextLayoutPass&) = delete;
  TextLayoutPass& operator=(const TextLayoutPass&) = delete;

 private:
  ByText paragraphs_;
  ByText* outer_;
};

// An icon font glyph centred in a square of its size.
class RenderIcon : public RenderBox {
 public:
  RenderIcon();
  ~RenderIcon() override;
  const char* kindName() const override { return "Icon"; }
  void setIcon(const IconData& icon, double size, Color color);
  void paint(PaintContext& context, Offset origin) override;
  double minIntrinsicWidth(double) const override { return size_; }
  double maxIntrinsicWidth(double) const override { return size_; }
  double minIntrinsicHeight(double) const override { return size_; }
  double maxIntrinsicHeight(double) const override { return size_; }

 protected:
  Size performLayout(const BoxConstraints& c) override { return c.constrain({size_, size_}); }

 private:
  PangoLayout* layout_ = nullptr;
  IconData icon_;
  double size_ = 24;
  Color color_;
};

// The shared Pango context of layout (96 dpi, so sizes are logical pixels).
PangoContext* layoutPangoContext();

// Text positions in a Pango layout, in its own pixels and in code points of its text: the offset
// nearest a point (after a character when the point is on its trailing half; past a line's end,
// that line's end), and the caret's rectangle (no width) before an offset.
int layoutOffsetAt(PangoLayout* layout, Offset point);
Rect layoutCaretRect(PangoLayout* layout, int offset);

}  // namespace ui
