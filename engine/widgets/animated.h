// Implicit animations: widgets that move from their old look to a new one on the frame clock when
// they are rebuilt with new values, and a switcher that cross-fades when its child changes.
#pragma once

#include <functional>
#include <optional>

#include "base/clock.h"
#include "engine/core/animation.h"
#include "engine/core/element.h"
#include "engine/core/geometry.h"

namespace ui {

struct AnimatedOpacityProps {
  Key key;
  double opacity = 1;
  base::Duration duration = std::chrono::milliseconds(200);
  Curve curve = Curves::linear;
  std::function<void()> onEnd;  // after each run reaches its target
  Widget child;
};
// Starts at its first opacity; each new opacity is reached over duration from where it stands.
Widget AnimatedOpacity(AnimatedOpacityProps p);

// Absent values are not animated: they take effect at once.
struct AnimatedContainerProps {
  Key key;
  std::optional<Alignment> alignment;
  EdgeInsets padding;
  std::optional<Color> color;
  std::optional<BoxDecoration> decoration;  // its colour and radius are animated
  std::optional<double> width, height;
  EdgeInsets margin;
  base::Duration duration = std::chrono::milliseconds(200);
  Curve curve = Curves::linear;
  std::function<void()> onEnd;
  Widget child;
};
// A Container whose size, colours, radius, padding, margin and alignment animate.
Widget AnimatedContainer(AnimatedContainerProps p);

struct AnimatedSizeProps {
  Key key;
  Alignment alignment = Alignments::center;  // where the child sits while the size moves
  base::Duration duration = std::chrono::milliseconds(200);
  Curve curve = Curves::linear;
  Clip clipBehavior = Clip::hardEdge;
  Widget child;
};
// Takes its child's size, easing to each new one from the size shown. Hosts that lay frames out
// with the engine animate it; the native GTK renderer shows the child at its size at once.
Widget AnimatedSize(AnimatedSizeProps p);
// What the layout draws: the run (a new one each time the child's size changes) and how far it
// has got; the box calls onResize when it finds a new child size, and the widget starts a run.
struct AnimatedSizePrimitiveProps {
  static constexpr const char* kind = "AnimatedSize";
  Alignment alignment = Alignments::center;
  Clip clipBehavior = Clip::hardEdge;
  base::Duration duration{0};
  Curve curve;
  int run = 0;
  base::Duration elapsed{0};
  std::function<void()> onResize;
};

// Builds from a value that moves between two ends on the frame clock. The child is handed to
// the builder unchanged, so a subtree that does not depend on the value is not rebuilt.
template <typename T>
struct TweenAnimationBuilderProps {
  Key key;
  Tween<T> tween;  // the first build runs from begin to end
  base::Duration duration = std::chrono::milliseconds(200);
  Curve curve = Curves::linear;
  std::function<Widget(BuildContext&, const T& value, const Widget& child)> builder;
  std::function<void()> onEnd;  // after each run reaches its end
  Widget child;
};
// A rebuild with a new end runs from the value shown to it over duration; a new begin alone
// changes nothing, as the run it started from is already under way or done. Made for double,
// Offset and Color.
template <typename T>
Widget TweenAnimationBuilder(TweenAnimationBuilderProps<T> p);
extern template Widget TweenAnimationBuilder<double>(TweenAnimationBuilderProps<double>);
extern template Widget TweenAnimationBuilder<Offset>(TweenAnimationBuilderProps<Offset>);
extern template Widget TweenAnimationBuilder<Color>(TweenAnimationBuilderProps<Color>);

// Wraps a child of the switcher during its fade: child and an animation from 0 (gone) to 1.
using AnimatedSwitcherTransitionBuilder =
    std::function<Widget(Widget child, std::shared_ptr<Animation> animation)>;

struct AnimatedSwitcherProps {
  Key key;
  base::Duration duration = std::chrono::milliseconds(300);
  std::optional<base::Duration> reverseDuration;  // of the outgoing child; none: duration
  Curve switchInCurve = Curves::linear;
  Curve switchOutCurve = Curves::linear;
  AnimatedSwitcherTransitionBuilder transitionBuilder;  // none: a fade
  Alignment alignment = Alignments::center;
  Widget child;  // a child of another type or key fades in over the old one, which fades out
};
// The children stack: outgoing ones below the new one until their fade ends.
Widget AnimatedSwitcher(AnimatedSwitcherProps p);

}  // namespace ui
