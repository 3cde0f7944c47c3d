// Layout, painting and gesture primitives. Each factory takes one options struct written with
// designated initialisers in field order; `key` comes first and `child`/`children` last.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/animation.h"
#include "engine/core/element.h"
#include "engine/core/geometry.h"
#include "engine/core/pointer.h"

namespace ui {

struct FlexProps {
  static constexpr const char* kind = "Flex";
  Key key;
  Axis direction = Axis::vertical;
  MainAxisAlignment mainAxisAlignment = MainAxisAlignment::start;
  CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::center;
  MainAxisSize mainAxisSize = MainAxisSize::max;
  double spacing = 0;
  std::vector<Widget> children;
};
// Row and Column are Flex primitives with their direction set.
struct RowProps {
  Key key;
  MainAxisAlignment mainAxisAlignment = MainAxisAlignment::start;
  CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::center;
  MainAxisSize mainAxisSize = MainAxisSize::max;
  double spacing = 0;
  std::vector<Widget> children;
};
using ColumnProps = RowProps;
Widget Flex(FlexProps p);
Widget Row(RowProps p);
Widget Column(ColumnProps p);

struct FlexibleProps {
  static constexpr const char* kind = "Flexible";
  Key key;
  int flex = 1;
  FlexFit fit = FlexFit::loose;
  Widget child;
};
struct ExpandedProps {
  Key key;
  int flex = 1;
  Widget child;
};
Widget Flexible(FlexibleProps p);
Widget Expanded(ExpandedProps p);
Widget Spacer(int flex = 1);

struct StackProps {
  static constexpr const char* kind = "Stack";
  Key key;
  Alignment alignment = Alignments::topLeft;
  StackFit fit = StackFit::loose;
  Clip clipBehavior = Clip::hardEdge;
  std::vector<Widget> children;
};
Widget Stack(StackProps p);

struct PositionedProps {
  static constexpr const char* kind = "Positioned";
  Key key;
  std::optional<double> left, top, right, bottom, width, height;
  Widget child;
};
Widget Positioned(PositionedProps p);
Widget PositionedFill(Widget child);

struct AlignProps {
  static constexpr const char* kind = "Align";
  Key key;
  Alignment alignment = Alignments::center;
  std::optional<double> widthFactor, heightFactor;
  Widget child;
};
Widget Align(AlignProps p);
Widget Center(Widget child);

struct PaddingProps {
  static constexpr const char* kind = "Padding";
  Key key;
  EdgeInsets padding;
  Widget child;
};
Widget Padding(PaddingProps p);

struct SizedBoxProps {
  static constexpr const char* kind = "SizedBox";
  Key key;
  std::optional<double> width, height;
  Widget child;
};
Widget SizedBox(SizedBoxProps p);
Widget SizedBoxShrink();

struct ConstrainedBoxProps {
  static constexpr const char* kind = "ConstrainedBox";
  Key key;
  BoxConstraints constraints;
  Widget child;
};
Widget ConstrainedBox(ConstrainedBoxProps p);

// A decorated box; renderers draw colour, border, radius and shadows.
struct ContainerProps {
  static constexpr const char* kind = "Container";
  Key key;
  std::optional<Alignment> alignment;
  EdgeInsets padding;
  std::optional<Color> color;
  std::optional<BoxDecoration> decoration;
  std::optional<double> width, height;
  std::optional<BoxConstraints> constraints;
  EdgeInsets margin;
  Clip clipBehavior = Clip::none;
  Widget child;
};
Widget Container(ContainerProps p);

// Where a run's children sit along the main axis when the run is shorter than the wrap.
enum class WrapAlignment { start, end, center, spaceBetween, spaceAround, spaceEvenly };
struct WrapProps {
  static constexpr const char* kind = "Wrap";
  Key key;
  Axis direction = Axis::horizontal;
  double spacing = 0;
  double runSpacing = 0;
  WrapAlignment alignment = WrapAlignment::start;
  std::vector<Widget> children;
};
Widget Wrap(WrapProps p);

struct ClipRRectProps {
  static constexpr const char* kind = "ClipRRect";
  Key key;
  BorderRadius borderRadius;
  Clip clipBehavior = Clip::antiAlias;
  Widget child;
};
Widget ClipRRect(ClipRRectProps p);

struct OpacityProps {
  static constexpr const char* kind = "Opacity";
  Key key;
  double opacity = 1;
  Widget child;
};
Widget Opacity(OpacityProps p);

// Translation in pixels, then scale about the centre.
struct TransformProps {
  static constexpr const char* kind = "Transform";
  Key key;
  Offset translate;
  double scale = 1;
  Offset fractionalTranslate;  // in multiples of the child's size
  Widget child;
};
Widget Transform(TransformProps p);

// Animated forms: rebuild the transform each tick of the animation.
struct FadeTransitionProps {
  Key key;
  std::shared_ptr<Animation> opacity;
  Widget child;
};
Widget FadeTransition(FadeTransitionProps p);
struct SlideTransitionProps {
  Key key;
  std::shared_ptr<Animation> progress;  // 0..1 from begin to end
  Tween<Offset> position;               // fractional offsets
  Widget child;
};
Widget SlideTransition(SlideTransitionProps p);
struct ScaleTransitionProps {
  Key key;
  std::shared_ptr<Animation> scale;
  Widget child;
};
Widget ScaleTransition(ScaleTransitionProps p);

struct GestureDetectorProps {
  Key key;
  std::function<void()> onTap;
  std::function<void()> onDoubleTap;
  std::function<void()> onLongPress;
  std::function<void()> onSecondaryTap;
  std::function<void(DragStartDetails)> onPanStart;
  std::function<void(DragUpdateDetails)> onPanUpdate;
  std::function<void(DragEndDetails)> onPanEnd;
  std::function<void(bool)> onHover;
  base::Duration longPressDelay = std::chrono::milliseconds(500);
  Widget child;
};
// What the pointer router calls for a gesture detector.
struct GestureDetectorPrimitiveProps {
  static constexpr const char* kind = "GestureDetector";
  GestureCallbacks gestures;
};
Widget GestureDetector(GestureDetectorProps p);

// Raw pointer events with the pressed-buttons mask and device kind.
struct ListenerProps {
  Key key;
  std::function<void(const PointerEvent&)> onPointerDown;
  std::function<void(const PointerEvent&)> onPointerMove;
  std::function<void(const PointerEvent&)> onPointerUp;
  std::function<void(const PointerEvent&)> onPointerHover;
  std::function<void(const PointerEvent&)> onPointerSignal;
  Widget child;
};
// What the pointer router calls for a listener: every raw event, through onPointer.
struct ListenerPrimitiveProps {
  static constexpr const char* kind = "Listener";
  GestureCallbacks gestures;
};
Widget Listener(ListenerProps p);

// Its subtree takes no pointer hits: they reach what lies behind it.
struct IgnorePointerProps {
  static constexpr const char* kind = "IgnorePointer";
  Key key;
  bool ignoring = true;
  Widget child;
};
Widget IgnorePointer(IgnorePointerProps p);

struct MouseRegionProps {
  Key key;
  std::function<void()> onEnter;
  std::function<void()> onExit;
  Widget child;
};
Widget MouseRegion(MouseRegionProps p);

// Decoded pixels for a canvas: rows from the top, each 0xAARRGGBB, not premultiplied.
struct CanvasImage {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  bool operator==(const CanvasImage&) const = default;
};

// A drawing surface. The GTK renderer backs the canvas with Cairo; headless paints record.
class Canvas {
 public:
  virtual ~Canvas() = default;
  // How the open ends of a stroked line or path look.
  enum class StrokeCap { butt, round, square };
  struct Paint {
    Color color = Colors::black;
    double strokeWidth = 0;  // 0 fills
    StrokeCap cap = StrokeCap::butt;
  };
  virtual void drawLine(Offset a, Offset b, const Paint& p) = 0;
  virtual void drawRect(Rect r, const Paint& p) = 0;
  virtual void drawCircle(Offset centre, double radius, const Paint& p) = 0;
  virtual void drawPath(const std::vector<Offset>& points, bool close, const Paint& p) = 0;
  virtual void drawText(Offset at, const std::string& text, const TextStyle& style) = 0;
  // Angles in radians from the positive x axis, clockwise on screen. With useCenter the arc is
  // closed through the oval's centre (a pie slice); otherwise a fill closes it with its chord.
  virtual void drawArc(Rect oval, double startAngle, double sweepAngle, bool useCenter,
                       const Paint& p) = 0;
  // Corner radii larger than half a side are reduced to it.
  virtual void drawRRect(Rect r, double radius, const Paint& p) = 0;
  // The image stretched over dst.
  virtual void drawImageRect(const CanvasImage& image, Rect dst) = 0;
  // Clips hold until the restore matching the last save.
  virtual void save() = 0;
  virtual void restore() = 0;
  virtual void clipRect(Rect r) = 0;
  virtual void clipRRect(Rect r, double radius) = 0;
};

class CustomPainter {
 public:
  virtual ~CustomPainter() = default;
  virtual void paint(Canvas& canvas, Size size) = 0;
  // Whether a new painter needs a repaint compared with the old one.
  virtual bool shouldRepaint(const CustomPainter& old) const { return &old != this; }
};

struct CustomPaintProps {
  static constexpr const char* kind = "CustomPaint";
  Key key;
  std::shared_ptr<CustomPainter> painter;
  Size size;
  Widget child;
};
Widget CustomPaint(CustomPaintProps p);

// A canvas that records calls as text lines (tests, the headless renderer).
class RecordingCanvas : public Canvas {
 public:
  std::vector<std::string> ops;
  void drawLine(Offset a, Offset b, const Paint& p) override;
  void drawRect(Rect r, const Paint& p) override;
  void drawCircle(Offset c, double radius, const Paint& p) override;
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
};

// A primitive whose props hold its one child (moved out into the children list) and its key.
template <typename P>
Widget singleChildPrimitive(P p) {
  Widget child = std::move(p.child);
  Key key = p.key;
  std::vector<Widget> children;
  if (child) children.push_back(std::move(child));
  return makePrimitive(std::move(p), std::move(children), std::move(key));
}

// Children of a primitive with named slots, skipping absent ones.
struct SlotChildren {
  std::vector<Widget> widgets;
  std::vector<std::string> names;
  void add(Widget w, std::string name) {
    if (!w) return;
    widgets.push_back(std::move(w));
    names.push_back(std::move(name));
  }
};

// The widgets given, without the null ones.
std::vector<Widget> nonNull(std::initializer_list<Widget> ws);

// A widget that shows child only when visible is true (keeps nothing otherwise).
Widget Visibility(bool visible, Widget child);

}  // namespace ui
