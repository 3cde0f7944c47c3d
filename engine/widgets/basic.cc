/*
 * Turns option structs into widgets and records canvas calls as text. Most factories pass their
 * props to makePrimitive through a helper that first moves the children out, while others are
 * compositions of those primitives. The transitions wrap a primitive in a ListenableBuilder that
 * reads the animation's current value. Listener and GestureDetector instead repack their callbacks
 * into the separate props that the pointer router uses.
 */
#include "engine/widgets/basic.h"

#include <cstdio>

#include "engine/core/builders.h"

namespace ui {

namespace {
template <typename P>
Widget single(P p) {
  return singleChildPrimitive(std::move(p));
}
// Counterpart of single for props with a children vector. The children and key are taken out first
// because p itself is moved into the primitive; its own children vector is left empty.
template <typename P>
Widget multi(P p) {
  auto children = std::move(p.children);
  Key key = p.key;
  return makePrimitive(std::move(p), std::move(children), std::move(key));
}

// RowProps has neither a direction nor a kind, so it is copied field by field into FlexProps. A
// field added to RowProps has to be forwarded here too, or Row and Column ignore it.
Widget flex(Axis axis, RowProps p) {
  return Flex({.key = std::move(p.key),
               .direction = axis,
               .mainAxisAlignment = p.mainAxisAlignment,
               .crossAxisAlignment = p.crossAxisAlignment,
               .mainAxisSize = p.mainAxisSize,
               .spacing = p.spacing,
               .children = std::move(p.children)});
}
}  // namespace

Widget Flex(FlexProps p) {
  return multi(std::move(p));
}
Widget Row(RowProps p) {
  return flex(Axis::horizontal, std::move(p));
}
Widget Column(ColumnProps p) {
  return flex(Axis::vertical, std::move(p));
}
Widget Flexible(FlexibleProps p) {
  return single(std::move(p));
}
// ExpandedProps is no primitive of its own: the result is a Flexible whose fit is fixed to tight.
Widget Expanded(ExpandedProps p) {
  return Flexible({.key = std::move(p.key),
                   .flex = p.flex,
                   .fit = FlexFit::tight,
                   .child = std::move(p.child)});
}
Widget Spacer(int flex) {
  return Flexible({.flex = flex, .fit = FlexFit::tight, .child = SizedBoxShrink()});
}
Widget Stack(StackProps p) {
  return multi(std::move(p));
}
Widget Positioned(PositionedProps p) {
  return single(std::move(p));
}
// Pinning all four edges at 0 leaves no width or height to give.
Widget PositionedFill(Widget child) {
  return Positioned({.left = 0, .top = 0, .right = 0, .bottom = 0, .child = std::move(child)});
}
Widget Align(AlignProps p) {
  return single(std::move(p));
}
// Relies on the default alignment in AlignProps being the centre.
Widget Center(Widget child) {
  return Align({.child = std::move(child)});
}
Widget Padding(PaddingProps p) {
  return single(std::move(p));
}
Widget SizedBox(SizedBoxProps p) {
  return single(std::move(p));
}
// Used where a widget is needed but should take no room, as in Spacer and Visibility.
Widget SizedBoxShrink() {
  return SizedBox({.width = 0, .height = 0});
}
Widget ConstrainedBox(ConstrainedBoxProps p) {
  return single(std::move(p));
}
Widget Container(ContainerProps p) {
  return single(std::move(p));
}
Widget Wrap(WrapProps p) {
  return multi(std::move(p));
}
Widget ClipRRect(ClipRRectProps p) {
  return single(std::move(p));
}
Widget Opacity(OpacityProps p) {
  return single(std::move(p));
}
Widget Transform(TransformProps p) {
  return single(std::move(p));
}

// The animation must not be null, since the builder dereferences it. The closure holds a shared
// pointer, which keeps the animation alive as long as the builder. The child goes in beside the
// builder and comes back as c, so a tick makes a new Opacity around the same child.
Widget FadeTransition(FadeTransitionProps p) {
  auto anim = p.opacity;
  Widget child = p.child;
  return ListenableBuilder({.key = std::move(p.key),
                            .listenable = anim,
                            .builder =
                                [anim](BuildContext&, const Widget& c) {
                                  return Opacity({.opacity = anim->value(), .child = c});
                                },
                            .child = std::move(child)});
}

Widget SlideTransition(SlideTransitionProps p) {
  auto anim = p.progress;
  auto tween = p.position;
  return ListenableBuilder(
      {.key = std::move(p.key),
       .listenable = anim,
       .builder =
           [anim, tween](BuildContext&, const Widget& c) {
             // The tween turns progress into a fraction of the child's size: a result of (0, 0.5)
             // shifts a child 200 pixels tall down by 100.
             return Transform({.fractionalTranslate = tween.transform(anim->value()), .child = c});
           },
       .child = std::move(p.child)});
}

// The animation's value is the scale factor itself, with no tween between: 1 is natural size.
Widget ScaleTransition(ScaleTransitionProps p) {
  auto anim = p.scale;
  return ListenableBuilder({.key = std::move(p.key),
                            .listenable = anim,
                            .builder =
                                [anim](BuildContext&, const Widget& c) {
                                  return Transform({.scale = anim->value(), .child = c});
                                },
                            .child = std::move(p.child)});
}

// The key and child go to makePrimitive separately, as the primitive's props hold just the
// callbacks. nonNull turns an absent child into an empty list.
Widget GestureDetector(GestureDetectorProps p) {
  GestureDetectorPrimitiveProps detector{.gestures = {.onTap = std::move(p.onTap),
                                                      .onDoubleTap = std::move(p.onDoubleTap),
                                                      .onLongPress = std::move(p.onLongPress),
                                                      .onSecondaryTap = std::move(p.onSecondaryTap),
                                                      .onPanStart = std::move(p.onPanStart),
                                                      .onPanUpdate = std::move(p.onPanUpdate),
                                                      .onPanEnd = std::move(p.onPanEnd),
                                                      .onHoverChanged = std::move(p.onHover),
                                                      .longPressDelay = p.longPressDelay}};
  return makePrimitive(std::move(detector), nonNull({std::move(p.child)}), std::move(p.key));
}

Widget Listener(ListenerProps p) {
  // Copied into locals so that the lambda's [=] captures the callbacks themselves and does not
  // depend on p, which is gone when events arrive.
  auto down = p.onPointerDown, move = p.onPointerMove, up = p.onPointerUp, hover = p.onPointerHover,
       signal = p.onPointerSignal;
  ListenerPrimitiveProps listener;
  listener.gestures.onPointer = [=](const PointerEvent& e) {
    const std::function<void(const PointerEvent&)>* fn = nullptr;
    switch (e.type) {
      case PointerEventType::down:
        fn = &down;
        break;
      case PointerEventType::move:
        fn = &move;
        break;
      case PointerEventType::up:
        fn = &up;
        break;
      case PointerEventType::hover:
        fn = &hover;
        break;
      // Scrolling is the one event type delivered as a pointer signal.
      case PointerEventType::scroll:
        fn = &signal;
        break;
      default:
        break;
    }
    // Two checks: fn is null for event types not listed above, and *fn is empty when the caller
    // set no callback. Calling an empty std::function would throw.
    if (fn && *fn) (*fn)(e);
  };
  return makePrimitive(std::move(listener), nonNull({std::move(p.child)}), std::move(p.key));
}

// Splits the single hover callback in two: true means the pointer came in, false that it left.
Widget MouseRegion(MouseRegionProps p) {
  auto enter = p.onEnter, exit = p.onExit;
  return GestureDetector({.key = std::move(p.key),
                          .onHover =
                              [enter, exit](bool in) {
                                if (in && enter) enter();
                                if (!in && exit) exit();
                              },
                          .child = std::move(p.child)});
}

Widget CustomPaint(CustomPaintProps p) {
  return single(std::move(p));
}

namespace {
std::string fmt(const char* f, double a, double b, double c = 0, double d = 0) {
  char buf[128];
  std::snprintf(buf, sizeof buf, f, a, b, c, d);
  return buf;
}
}  // namespace

void RecordingCanvas::drawLine(Offset a, Offset b, const Paint& p) {
  ops.push_back(fmt("line %g,%g %g,%g", a.dx, a.dy, b.dx, b.dy) + " " + p.color.hex());
}
void RecordingCanvas::drawRect(Rect r, const Paint& p) {
  ops.push_back(fmt("rect %g,%g %gx%g", r.left, r.top, r.width, r.height) + " " + p.color.hex());
}
void RecordingCanvas::drawCircle(Offset c, double radius, const Paint& p) {
  ops.push_back(fmt("circle %g,%g r%g", c.dx, c.dy, radius) + " " + p.color.hex());
}
// Records the number of points but not their positions, so two paths with equally many points and
// the same colour and closing read alike.
void RecordingCanvas::drawPath(const std::vector<Offset>& points, bool close, const Paint& p) {
  ops.push_back("path " + std::to_string(points.size()) + (close ? " closed " : " open ") +
                p.color.hex());
}
// The style is left out of the record; text is appended outside fmt, so its length and any % signs
// do no harm.
void RecordingCanvas::drawText(Offset at, const std::string& text, const TextStyle&) {
  ops.push_back(fmt("text %g,%g", at.dx, at.dy) + " " + text);
}

// Six numbers exceed what one fmt call takes, hence two. Angles keep four significant digits:
// 3.14159 reads "3.142".
void RecordingCanvas::drawArc(Rect o, double start, double sweep, bool useCenter, const Paint& p) {
  ops.push_back(fmt("arc %g,%g %gx%g", o.left, o.top, o.width, o.height) +
                fmt(" from %.4g sweep %.4g", start, sweep) + (useCenter ? " pie " : " ") + p.color.hex());
}
// The 0 after the radius fills fmt's second value, which has no default; the format does not print
// it.
void RecordingCanvas::drawRRect(Rect r, double radius, const Paint& p) {
  ops.push_back(fmt("rrect %g,%g %gx%g", r.left, r.top, r.width, r.height) + fmt(" r%g", radius, 0) +
                " " + p.color.hex());
}
void RecordingCanvas::drawImageRect(const CanvasImage& image, Rect dst) {
  ops.push_back(fmt("image %gx%g", image.width, image.height) +
                fmt(" at %g,%g %gx%g", dst.left, dst.top, dst.width, dst.height));
}
// Saves, restores and clips are just noted in call order; no clip is applied to the operations
// recorded after it.
void RecordingCanvas::save() { ops.push_back("save"); }
void RecordingCanvas::restore() { ops.push_back("restore"); }
void RecordingCanvas::clipRect(Rect r) {
  ops.push_back(fmt("clip %g,%g %gx%g", r.left, r.top, r.width, r.height));
}
void RecordingCanvas::clipRRect(Rect r, double radius) {
  ops.push_back(fmt("clip %g,%g %gx%g", r.left, r.top, r.width, r.height) + fmt(" r%g", radius, 0));
}

// Keeps the given order. Elements of an initializer_list are const, so each widget is copied out
// even if the caller moved it in.
std::vector<Widget> nonNull(std::initializer_list<Widget> ws) {
  std::vector<Widget> out;
  for (auto& w : ws)
    if (w) out.push_back(w);
  return out;
}

// A hidden child is replaced by a zero-sized box, not kept in the tree unseen.
Widget Visibility(bool visible, Widget child) {
  return visible ? child : SizedBoxShrink();
}

Widget IgnorePointer(IgnorePointerProps p) {
  return singleChildPrimitive(std::move(p));
}

}  // namespace ui
