// Implicit animations on the tester's fake clock.
#include <gtest/gtest.h>

#include "engine/core/builders.h"
#include "engine/testing/in_app.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/animated.h"
#include "engine/widgets/material.h"

namespace ui {
namespace {

using std::chrono::milliseconds;

// A host whose builder reads `value`; set(v) rebuilds it with the new value.
template <typename T>
struct Host {
  // The tests start it at the look the animation must move away from.
  T value;
  // Filled in by the builder on each build, so set() can only be used once the widget has been
  // pumped.
  StateSetter setter;
  // The builder captures this host, so the host must be alive for each build of the tree. The
  // build function is copied in and gets the current value each time.
  Widget widget(std::function<Widget(const T&)> build) {
    return StatefulBuilder({.builder = [this, build](BuildContext&, const StateSetter& s) {
      setter = s;
      return build(value);
    }});
  }
  void set(T v) {
    // The value is written inside the setter's callback, so the rebuild it asks for already reads
    // the new one. The tests then pump to let that rebuild happen.
    setter([&] { value = v; });
  }
};

// Reads the opacity from the built primitive, so a test sees the value of the moment and not the
// target it passed in.
double opacity(WidgetTester& t) {
  return t.props<OpacityProps>(find::byKind("Opacity")).opacity;
}

// With a linear curve the opacity equals the share of the run that has passed: 100 of 200 ms gives
// 0.5, and 200 of 200 ms gives 1.
TEST(AnimatedOpacity, RunsItsDurationOnTheFakeClockThenSettles) {
  WidgetTester t;
  Host<double> host{0};
  int ends = 0;
  t.pumpWidget(InApp(host.widget([&](double v) {
    return AnimatedOpacity({.opacity = v,
                            .duration = milliseconds(200),
                            .onEnd = [&] { ++ends; },
                            .child = Text("badge")});
  })));
  EXPECT_DOUBLE_EQ(opacity(t), 0) << "the first opacity is shown at once";

  host.set(1);
  // Moves no time on: it rebuilds with the new target, and the 200 ms are counted from this frame.
  t.pump();
  t.pump(milliseconds(100));
  EXPECT_DOUBLE_EQ(opacity(t), 0.5);
  EXPECT_EQ(ends, 0);
  t.pump(milliseconds(100));
  EXPECT_DOUBLE_EQ(opacity(t), 1);
  // The end is reported in the same frame that shows the target.
  EXPECT_EQ(ends, 1);
  EXPECT_LE(t.pumpAndSettle(), 1) << "nothing left ticking after 200 ms";
  EXPECT_DOUBLE_EQ(opacity(t), 1);
  // Settling afterwards must not report the same run a second time.
  EXPECT_EQ(ends, 1);
}

TEST(AnimatedOpacity, ANewTargetMidRunStartsFromTheOpacityShown) {
  WidgetTester t;
  Host<double> host{0};
  t.pumpWidget(InApp(host.widget([](double v) {
    return AnimatedOpacity({.opacity = v, .duration = milliseconds(200), .child = Text("x")});
  })));
  host.set(1);
  t.pump();
  t.pump(milliseconds(100));
  ASSERT_DOUBLE_EQ(opacity(t), 0.5);

  host.set(0);
  t.pump();
  EXPECT_DOUBLE_EQ(opacity(t), 0.5) << "no jump back to the old start";
  t.pump(milliseconds(100));
  // The second run goes from 0.5 to 0 over a full 200 ms of its own, so after 100 ms it stands at
  // 0.5 + (0 - 0.5) * 0.5 = 0.25.
  EXPECT_DOUBLE_EQ(opacity(t), 0.25);
  t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(opacity(t), 0);
}

// Checks one frame at 100 of 400 ms, a quarter of the way: width 100 + 100 / 4 = 125, radius 20 /
// 4 = 5, and each colour channel 0xc8 / 4 = 200 / 4 = 50, which is 0x32.
TEST(AnimatedContainer, TweensSizeColourAndRadiusWhileAbsentValuesApplyAtOnce) {
  WidgetTester t;
  struct Look {
    double width;
    std::optional<double> height;
    Color colour;
    double radius;
  };
  // The height starts absent on purpose, so that the later 50 has nothing to be tweened from.
  Host<Look> host{{100, std::nullopt, Color(0xff000000), 0}};
  t.pumpWidget(InApp(host.widget([](const Look& l) {
    return AnimatedContainer(
        {.decoration =
             BoxDecoration{.color = l.colour, .borderRadius = BorderRadius::circular(l.radius)},
         .width = l.width,
         .height = l.height,
         .duration = milliseconds(400),
         .curve = Curves::linear,
         .child = Text("box")});
  })));
  host.set({200, 50, Color(0xffc8c8c8), 20});
  t.pump();
  t.pump(milliseconds(100));
  const auto& quarter = t.props<ContainerProps>(find::byKind("Container"));
  EXPECT_DOUBLE_EQ(*quarter.width, 125);
  EXPECT_EQ(quarter.height, 50) << "no old height to start from";
  EXPECT_EQ(*quarter.decoration->color, Color(0xff323232));
  EXPECT_DOUBLE_EQ(quarter.decoration->borderRadius->topLeft, 5);
  t.pumpAndSettle();
  // Looked up again, since the frames in between rebuilt the container with other props.
  const auto& end = t.props<ContainerProps>(find::byKind("Container"));
  EXPECT_DOUBLE_EQ(*end.width, 200);
  EXPECT_EQ(*end.decoration->color, Color(0xffc8c8c8));
}

TEST(AnimatedSize, EasesToEachNewChildSizeFromTheSizeShown) {
  WidgetTester t;
  Host<Size> host{{100, 40}};
  // Align passes loose constraints down, so the box is free to take its child's size instead of
  // filling the window.
  t.pumpWidget(InApp(Align(
      {.alignment = Alignments::topLeft, .child = host.widget([](const Size& s) {
         return AnimatedSize(
             {.alignment = Alignments::topLeft,
              .duration = milliseconds(200),
              .child = SizedBox({.width = s.width, .height = s.height, .child = Text("grows")})});
       })})));
  auto boxSize = [&] {
    // A box without a layout gives -1 by -1, which matches no expected size, so the check fails
    // without reading an empty optional.
    auto r = laidOutRect(t.findOne(find::byKind("AnimatedSize")));
    return r ? Size{r->width, r->height} : Size{-1, -1};
  };
  EXPECT_EQ(boxSize(), (Size{100, 40})) << "the first size is taken at once";

  host.set({200, 80});
  t.pump();
  // The new child size is only found while this frame is laid out; the run it sets off shows from
  // the next frame on.
  EXPECT_EQ(boxSize(), (Size{100, 40})) << "the old size until the run starts";
  t.pump(milliseconds(100));
  // Halfway in both directions: 100 to 200 gives 150, and 40 to 80 gives 60.
  EXPECT_EQ(boxSize(), (Size{150, 60}));
  auto inner =
      laidOutRect(t.findOne(find::ancestor(find::text("grows"), find::byKind("SizedBox"))));
  ASSERT_TRUE(inner);
  EXPECT_DOUBLE_EQ(inner->width, 200) << "the child keeps its own size, clipped";

  host.set({100, 40});  // back, from halfway
  t.pump();
  t.pump(milliseconds(100));
  // The way back starts at the 150 by 60 on show, not at 200 by 80: half of the way to 100 by 40
  // is 125 by 50.
  EXPECT_EQ(boxSize(), (Size{125, 50}));
  EXPECT_LE(t.pumpAndSettle(), 5);
  EXPECT_EQ(boxSize(), (Size{100, 40}));
}

// What a tween builder last built with: the value and the child it was handed.
struct Built {
  // Lies outside the tweens used here, so a builder that never ran cannot pass for one that did.
  double value = -1;
  Widget child;
  // Lets a test show that settling causes no further builds.
  int builds = 0;
};

// The builder keeps a reference to seen, so seen must be alive for as long as the tree may build.
Widget fill(Built& seen, Tween<double> tween, Curve curve, std::function<void()> onEnd,
            Widget child) {
  return TweenAnimationBuilder<double>(
      {.tween = tween,
       .duration = milliseconds(400),
       .curve = std::move(curve),
       .builder =
           [&seen](BuildContext&, const double& v, const Widget& c) {
             seen.value = v;
             seen.child = c;
             ++seen.builds;
             // Capped so the opacity never passes 1, while seen holds the value as the builder got
             // it.
             return Opacity({.opacity = std::min(1.0, v), .child = c});
           },
       .onEnd = std::move(onEnd),
       .child = std::move(child)});
}

TEST(TweenAnimationBuilder, RunsFromBeginToEndThroughItsCurveOnTheFirstBuild) {
  WidgetTester t;
  Built seen;
  int ends = 0;
  // Kept in a variable so that the widget the builder receives can be compared with this one.
  const Widget label = Text("62%");
  t.pumpWidget(InApp(fill(
      seen, {0, 0.62}, Curves::easeIn, [&] { ++ends; }, label)));
  EXPECT_DOUBLE_EQ(seen.value, 0) << "the begin is shown first";
  t.pump(milliseconds(200));
  // Time is eased first and the tween applied after: 200 of 400 ms is 0.5, the curve maps that,
  // and the result is scaled by 0.62.
  EXPECT_DOUBLE_EQ(seen.value, 0.62 * Curves::easeIn(0.5));
  EXPECT_EQ(seen.child, label) << "the child reaches the builder as given";
  EXPECT_EQ(ends, 0);
  t.pump(milliseconds(200));
  EXPECT_DOUBLE_EQ(seen.value, 0.62);
  EXPECT_EQ(ends, 1);
  const int builds = seen.builds;
  EXPECT_LE(t.pumpAndSettle(), 1) << "nothing left ticking at the end";
  EXPECT_EQ(seen.builds, builds);
}

// The first run is stopped at 100 of 400 ms, which is 0.25, and the later steps build on that
// value.
TEST(TweenAnimationBuilder, ANewEndRunsFromTheValueShownAndANewBeginAloneDoesNothing) {
  WidgetTester t;
  Built seen;
  Host<Tween<double>> host{{0, 1}};
  t.pumpWidget(InApp(host.widget([&](const Tween<double>& tween) {
    return fill(seen, tween, Curves::linear, nullptr, Text("x"));
  })));
  t.pump(milliseconds(100));
  ASSERT_DOUBLE_EQ(seen.value, 0.25);

  host.set({0.9, 0.65});
  t.pump();
  t.pump(milliseconds(200));
  // From 0.25 to 0.65 is 0.4, and half of it gives 0.45. Starting from the new begin of 0.9 would
  // have given 0.775.
  EXPECT_DOUBLE_EQ(seen.value, 0.45) << "halfway from the value shown, the new begin unused";
  t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(seen.value, 0.65);

  // Only the begin differs from the last tween, so the value must stay at 0.65 and not jump to
  // 0.1.
  host.set({0.1, 0.65});
  t.pump();
  EXPECT_LE(t.pumpAndSettle(), 1) << "the same end starts no run";
  EXPECT_DOUBLE_EQ(seen.value, 0.65);
}

TEST(TweenAnimationBuilder, EqualEndsNeverTickAndOffsetsAndColoursMoveToo) {
  WidgetTester t;
  Built seen;
  t.pumpWidget(InApp(fill(seen, {0.5, 0.5}, Curves::linear, nullptr, Text("still"))));
  EXPECT_DOUBLE_EQ(seen.value, 0.5);
  EXPECT_LE(t.pumpAndSettle(), 1);

  Offset at;
  Color colour;
  // Both runs start on this first build, so no host is needed; the builders store what they were
  // given in the two locals.
  t.pumpWidget(InApp(Column(
      {.children = {
           TweenAnimationBuilder<Offset>({.tween = {Offset{-50, 0}, Offset{0, 0}},
                                          .duration = milliseconds(600),
                                          .builder =
                                              [&](BuildContext&, const Offset& o, const Widget& c) {
                                                at = o;
                                                return c;
                                              },
                                          .child = Text("ring")}),
           TweenAnimationBuilder<Color>({.tween = {Color(0xff000000), Color(0xffc8c8c8)},
                                         .duration = milliseconds(600),
                                         .builder =
                                             [&](BuildContext&, const Color& v, const Widget&) {
                                               colour = v;
                                               return Text("bar");
                                             }}),
       }})));
  // A quarter of 600 ms: -50 + 50 / 4 = -37.5 for the offset, and 200 / 4 = 50, or 0x32, for each
  // colour channel.
  t.pump(milliseconds(150));
  EXPECT_DOUBLE_EQ(at.dx, -37.5);
  EXPECT_EQ(colour, Color(0xff323232));
  t.pumpAndSettle();
  EXPECT_EQ(at, (Offset{0, 0}));
  EXPECT_EQ(colour, Color(0xffc8c8c8));
}

// The key is the first letter of the text: "a" and "a2" share one and count as the same child,
// while "b" brings a new key and so a fade.
TEST(AnimatedSwitcher, CrossFadesAChildOfAnotherKeyAndUpdatesTheSameOneInPlace) {
  WidgetTester t;
  Host<std::string> host{"a"};
  t.pumpWidget(InApp(host.widget([](const std::string& v) {
    // The key names the page; the text may change without a switch.
    std::string page = v.substr(0, 1);
    return AnimatedSwitcher(
        {.duration = milliseconds(200), .child = Text(v, {.key = ValueKey(page)})});
  })));
  EXPECT_DOUBLE_EQ(opacity(t), 1) << "the first child is shown without a fade";

  host.set("a2");
  t.pump();
  // A single fade in the tree shows that the text was updated in place, with no outgoing copy
  // beside it.
  EXPECT_EQ(t.count(find::byKind("Opacity")), 1u);
  EXPECT_TRUE(t.exists(find::text("a2")));

  host.set("b");
  t.pump();
  // A quarter of the 200 ms. No reverse duration is set, so the old child fades at the same pace,
  // from 1 to 0.75, as the new one rises to 0.25.
  t.pump(milliseconds(50));
  ASSERT_TRUE(t.exists(find::text("a2")));
  ASSERT_TRUE(t.exists(find::text("b")));
  // Two fades are in the tree at this point, so each is found from the text inside it.
  auto fadeOf = [&](const std::string& text) {
    return t.props<OpacityProps>(find::ancestor(find::text(text), find::byKind("Opacity"))).opacity;
  };
  EXPECT_DOUBLE_EQ(fadeOf("a2"), 0.75);
  EXPECT_DOUBLE_EQ(fadeOf("b"), 0.25);

  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::text("a2"))) << "the old child goes once faded out";
  EXPECT_DOUBLE_EQ(fadeOf("b"), 1);
}

}  // namespace
}  // namespace ui
