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
  T value;
  StateSetter setter;
  Widget widget(std::function<Widget(const T&)> build) {
    return StatefulBuilder({.builder = [this, build](BuildContext&, const StateSetter& s) {
      setter = s;
      return build(value);
    }});
  }
  void set(T v) {
    setter([&] { value = v; });
  }
};

double opacity(WidgetTester& t) {
  return t.props<OpacityProps>(find::byKind("Opacity")).opacity;
}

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
  t.pump();
  t.pump(milliseconds(100));
  EXPECT_DOUBLE_EQ(opacity(t), 0.5);
  EXPECT_EQ(ends, 0);
  t.pump(milliseconds(100));
  EXPECT_DOUBLE_EQ(opacity(t), 1);
  EXPECT_EQ(ends, 1);
  EXPECT_LE(t.pumpAndSettle(), 1) << "nothing left ticking after 200 ms";
  EXPECT_DOUBLE_EQ(opacity(t), 1);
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
  EXPECT_DOUBLE_EQ(opacity(t), 0.25);
  t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(opacity(t), 0);
}

TEST(AnimatedContainer, TweensSizeColourAndRadiusWhileAbsentValuesApplyAtOnce) {
  WidgetTester t;
  struct Look {
    double width;
    std::optional<double> height;
    Color colour;
    double radius;
  };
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
  const auto& end = t.props<ContainerProps>(find::byKind("Container"));
  EXPECT_DOUBLE_EQ(*end.width, 200);
  EXPECT_EQ(*end.decoration->color, Color(0xffc8c8c8));
}

TEST(AnimatedSize, EasesToEachNewChildSizeFromTheSizeShown) {
  WidgetTester t;
  Host<Size> host{{100, 40}};
  t.pumpWidget(InApp(Align(
      {.alignment = Alignments::topLeft, .child = host.widget([](const Size& s) {
         return AnimatedSize(
             {.alignment = Alignments::topLeft,
              .duration = milliseconds(200),
              .child = SizedBox({.width = s.width, .height = s.height, .child = Text("grows")})});
       })})));
  auto boxSize = [&] {
    auto r = laidOutRect(t.findOne(find::byKind("AnimatedSize")));
    return r ? Size{r->width, r->height} : Size{-1, -1};
  };
  EXPECT_EQ(boxSize(), (Size{100, 40})) << "the first size is taken at once";

  host.set({200, 80});
  t.pump();
  EXPECT_EQ(boxSize(), (Size{100, 40})) << "the old size until the run starts";
  t.pump(milliseconds(100));
  EXPECT_EQ(boxSize(), (Size{150, 60}));
  auto inner =
      laidOutRect(t.findOne(find::ancestor(find::text("grows"), find::byKind("SizedBox"))));
  ASSERT_TRUE(inner);
  EXPECT_DOUBLE_EQ(inner->width, 200) << "the child keeps its own size, clipped";

  host.set({100, 40});  // back, from halfway
  t.pump();
  t.pump(milliseconds(100));
  EXPECT_EQ(boxSize(), (Size{125, 50}));
  EXPECT_LE(t.pumpAndSettle(), 5);
  EXPECT_EQ(boxSize(), (Size{100, 40}));
}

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
  EXPECT_EQ(t.count(find::byKind("Opacity")), 1u);
  EXPECT_TRUE(t.exists(find::text("a2")));

  host.set("b");
  t.pump();
  t.pump(milliseconds(50));
  ASSERT_TRUE(t.exists(find::text("a2")));
  ASSERT_TRUE(t.exists(find::text("b")));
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
