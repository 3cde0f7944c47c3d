// Layout boxes: padding, sized and constrained boxes, align, flex, stack, wrap, the decorated
// container, opacity, transforms, clips and offstage. Each is configured by plain fields; the render
// tree copies a primitive's properties into them.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "engine/layout/render_box.h"

namespace ui {

class Canvas;
class CustomPainter;

class RenderPadding : public RenderBox {
 public:
  const char* kindName() const override { return "Padding"; }
  bool placesOnly() const override { return true; }
  EdgeInsets padding;
  double minIntrinsicWidth(double h) const override;
  double maxIntrinsicWidth(double h) const override;
  double minIntrinsicHeight(double w) const override;
  double maxIntrinsicHeight(double w) const override;

 protected:
  Size performLayout(const BoxConstraints& c) override;
};

// Adds its own limits to the parent's: ConstrainedBox, and SizedBox (tight on the sides it sets).
class RenderConstrainedBox : public RenderBox {
 public:
  const char* kindName() const override { return "ConstrainedBox"; }
  bool placesOnly() const override { return true; }
  BoxConstraints additional;
  static BoxConstraints tightFor(std::optional<double> width, std::optional<double> height);
  double minIntrinsicWidth(double h) const override;
  double maxIntrinsicWidth(double h) const override;
  double minIntrinsicHeight(double w) const override;
  double maxIntrinsicHeight(double w) const override;

 protected:
  Size performLayout(const BoxConstraints& c) override;
};

// Caps an unbounded side only (a list row without a height limit).
class RenderLimitedBox : public RenderBox {
 public:
  const char* kindName() const override { return "LimitedBox"; }
  double maxWidth = kUnbounded, maxHeight = kUnbounded;

 protected:
  Size performLayout(const BoxConstraints& c) override;
};

class RenderAspectRatio : public RenderBox {
 public:
  const char* kindName() const override { return "AspectRatio"; }
  double aspectRatio = 1;  // width / height

 protected:
  Size performLayout(const BoxConstraints& c) override;
};

// Sizes the child to its own intrinsic width (or height), as wide as its widest line.
class RenderIntrinsicSize : public RenderBox {
 public:
  const char* kindName() const override { return "IntrinsicSize"; }
  Axis axis = Axis::horizontal;

 protected:
  Size performLayout(const BoxConstraints& c) override;
};

class RenderAlign : public RenderBox {
 public:
  const char* kindName() const override { return "Align"; }
  bool placesOnly() const override { return true; }
  Alignment alignment = Alignments::center;
  std::optional<double> widthFactor, heightFactor;

 protected:
  Size performLayout(const BoxConstraints& c) override;
};

// A flex child's share of the free space.
class RenderFlexible : public RenderBox {
 public:
  const char* kindName() const override { return "Flexible"; }
  bool placesOnly() const override { return true; }
  int flex = 1;
  FlexFit fit = FlexFit::loose;
};

class RenderFlex : public RenderBox {
 public:
  const char* kindName() const override { return "Flex"; }
  bool placesOnly() const override { return true; }
  Axis direction = Axis::vertical;
  MainAxisAlignment mainAxisAlignment = MainAxisAlignment::start;
  CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::center;
  MainAxisSize mainAxisSize = MainAxisSize::max;
  double spacing = 0;
  double minIntrinsicWidth(double h) const override;
  double maxIntrinsicWidth(double h) const override;
  double minIntrinsicHeight(double w) const override;
  double maxIntrinsicHeight(double w) const override;
  void paint(PaintContext& context, Offset origin) override;

 protected:
  Size performLayout(const BoxConstraints& c) override;

 private:
  double intrinsic(Axis along, bool maximum, double extent) const;
};

// A stack child placed by its edges rather than by the stack's alignment.
class RenderPositioned : public RenderBox {
 public:
  const char* kindName() const override { return "Positioned"; }
  std::optional<double> left, top, right, bottom, width, height;
};

class RenderStack : public RenderBox {
 public:
  const char* kindName() const override { return "Stack"; }
  Alignment alignment = Alignments::topLeft;
  StackFit fit = StackFit::loose;
  Clip clip = Clip::hardEdge;
  void paint(PaintContext& context, Offset origin) override;

 protected:
  Size performLayout(const BoxConstraints& c) override;
};

class RenderWrap : public RenderBox {
 public:
  const char* kindName() const override { return "Wrap"; }
  Axis direction = Axis::horizontal;
  double spacing = 0, runSpacing = 0;
  // How each run spreads its children (the wrap's own alignment has the same six values).
  MainAxisAlignment alignment = MainAxisAlignment::start;

 protected:
  Size performLayout(const BoxConstraints& c) override;
};

// The container: margin, then size limits, then the decoration, then padding and alignment.
class RenderDecoratedBox : public RenderBox {
 public:
  const char* kindName() const override { return "Container"; }
  std::optional<Alignment> alignment;
  EdgeInsets padding, margin;
  std::optional<BoxDecoration> decoration;  // a plain colour is a decoration with only a colour
  std::optional<double> width, height;
  std::optional<BoxConstraints> limits;
  Clip clip = Clip::none;
  void paint(PaintContext& context, Offset origin) override;
  bool hitTestSelf(Offset position) const override;
  double minIntrinsicWidth(double h) const override;
  double maxIntrinsicWidth(double h) const override;
  double minIntrinsicHeight(double w) const override;
  double maxIntrinsicHeight(double w) const override;

 protected:
  Size performLayout(const BoxConstraints& c) override;

 private:
  BoxConstraints sizeLimits() const;
  Rect decorationRect() const;
};

class RenderOpacity : public RenderBox {
 public:
  const char* kindName() const override { return "Opacity"; }
  double opacity = 1;
  void paint(PaintContext& context, Offset origin) override;
};

// Translation, then scale about the centre; a fractional translation moves by the child's size.
class RenderTransform : public RenderBox {
 public:
  const char* kindName() const override { return "Transform"; }
  Offset translate;
  double scale = 1;
  Offset fractionalTranslate;
  void paint(PaintContext& context, Offset origin) override;
  Rect paintBounds() const override;
  Offset toParent(Offset local) const override;
  Offset fromParent(Offset p) const override;

 private:
  Offset shift() const;
};

class RenderClipRRect : public RenderBox {
 public:
  const char* kindName() const override { return "ClipRRect"; }
  BorderRadius radius;
  Clip clip = Clip::antiAlias;
  void paint(PaintContext& context, Offset origin) override;
};

// Lays its child out but neither shows it nor lets it take hits.
class RenderOffstage : public RenderBox {
 public:
  const char* kindName() const override { return "Offstage"; }
  bool offstage = true;
  void paint(PaintContext& context, Offset origin) override;
  bool hitTestChildren(HitTestResult& result, Offset position) override;

 protected:
  Size performLayout(const BoxConstraints& c) override;
};

// Takes every hit inside it, so nothing behind it is reached (a modal barrier).
class RenderBarrier : public RenderBox {
 public:
  const char* kindName() const override { return "ModalBarrier"; }
  std::optional<Color> color;
  void paint(PaintContext& context, Offset origin) override;
  bool hitTestSelf(Offset) const override { return true; }

 protected:
  Size performLayout(const BoxConstraints& c) override { return c.biggest(); }
};

// A box whose own surface takes hits (gesture detectors, listeners, painted controls).
class RenderHitSurface : public RenderBox {
 public:
  RenderHitSurface() { takesHits = true; }
  const char* kindName() const override { return name; }
  const char* name = "GestureDetector";
};

// Calls a painter under its child with the box's size.
class RenderCustomPaint : public RenderBox {
 public:
  const char* kindName() const override { return "CustomPaint"; }
  std::shared_ptr<CustomPainter> painter;
  Size preferredSize;
  void paint(PaintContext& context, Offset origin) override;

 protected:
  Size performLayout(const BoxConstraints& c) override;
};

// A thin line across (or down) the middle of its extent.
class RenderDivider : public RenderBox {
 public:
  const char* kindName() const override { return "Divider"; }
  Axis axis = Axis::horizontal;
  double extent = 16, thickness = 1;
  Color color{0x1f000000};
  void paint(PaintContext& context, Offset origin) override;

 protected:
  Size performLayout(const BoxConstraints& c) override;
};

// A subtree that lets the pointer through to what lies behind it.
class RenderIgnorePointer : public RenderBox {
 public:
  const char* kindName() const override { return "IgnorePointer"; }
  bool ignoring = true;
  bool hitTest(HitTestResult& result, Offset position) override {
    return !ignoring && RenderBox::hitTest(result, position);
  }
};

// Lays its child out in the constraints it is given, reporting them first (a layout builder's
// element rebuilds when they change).
class RenderLayoutBuilder : public RenderBox {
 public:
  const char* kindName() const override { return "LayoutBuilder"; }
  std::function<void(const BoxConstraints&)> onConstraints;

 protected:
  Size performLayout(const BoxConstraints& c) override;
};

// A tappable surface: its child under the tint of its hover or pressed state.
class RenderInkWell : public RenderBox {
 public:
  RenderInkWell() { takesHits = true; }
  const char* kindName() const override { return "InkWell"; }
  Color overlay = Colors::transparent;
  BorderRadius radius;
  void paint(PaintContext& context, Offset origin) override;
};

}  // namespace ui
