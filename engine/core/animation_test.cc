// Controllers ticking from the fake frame clock.
#include <gtest/gtest.h>

#include "engine/core/builders.h"
#include "engine/core/controllers.h"
#include "engine/core/default_tab_controller.h"
#include "engine/testing/widget_tester.h"

namespace ui {
namespace {

// A bare primitive, pumped where a test needs a tree but looks only at its controllers.
struct PlaceholderProps {
  static constexpr const char* kind = "Box";
};

TEST(Curves, StandardCurvesHitTheirKnownMidpoints) {
  struct Case {
    const char* name;
    double (*curve)(double);
    double atHalf;
  };
  // easeIn and easeOut mirror each other, so their midpoints add up to 1; easeInOut is symmetric
  // about its center and gives 0.5.
  const std::vector<Case> cases = {{"linear", Curves::linear, 0.5},
                                   {"ease", Curves::ease, 0.8024},
                                   {"easeIn", Curves::easeIn, 0.3153},
                                   {"easeOut", Curves::easeOut, 0.6847},
                                   {"easeInOut", Curves::easeInOut, 0.5}};
  for (const auto& c : cases) {
    // The tolerance allows for expected values rounded to four digits. The ends are compared
    // without one because cubic returns 0 and 1 there without solving.
    EXPECT_NEAR(c.curve(0.5), c.atHalf, 0.002) << c.name;
    EXPECT_DOUBLE_EQ(c.curve(0), 0) << c.name;
    EXPECT_DOUBLE_EQ(c.curve(1), 1) << c.name;
  }
  Tween<Color> fade{Colors::black, Colors::white};
  // Each color channel is halfway from 0 to 255, 127.5, which rounds to 128 or 0x80; alpha is 255
  // at both ends and stays there.
  EXPECT_EQ(fade.transform(0.5), Color(0xff808080));
}

TEST(AnimationController, RunsOnFrameTimeAndCompletesItsFuture) {
  WidgetTester t;
  t.pumpWidget(makePrimitive(PlaceholderProps{}));
  // Declared after the tester, so the binding that drives its ticker exists first and is destroyed
  // last.
  AnimationController c({.duration = std::chrono::milliseconds(400)});
  std::vector<AnimationStatus> statuses;
  c.addStatusListener([&](AnimationStatus s) { statuses.push_back(s); });
  auto done = c.forward();
  // 100 of 400 ms gives 0.25; the 300 ms pumped next bring the run exactly to its end.
  t.pump(std::chrono::milliseconds(100));
  EXPECT_DOUBLE_EQ(c.value(), 0.25);
  t.pump(std::chrono::milliseconds(300));
  EXPECT_DOUBLE_EQ(c.value(), 1.0);
  EXPECT_TRUE(done.isReady());
  EXPECT_EQ(statuses,
            (std::vector<AnimationStatus>{AnimationStatus::forward, AnimationStatus::completed}));
  // No reverse duration was given, so the way back also takes 400 ms and 200 ms lead from 1 to
  // 0.5.
  auto back = c.reverse();
  t.pump(std::chrono::milliseconds(200));
  EXPECT_DOUBLE_EQ(c.value(), 0.5);
  c.stop();
  EXPECT_TRUE(back.isReady()) << "stopping ends the run";
  EXPECT_FALSE(t.binding().hasActiveTickers());
}

TEST(TabController, ReportsItsAnimationValueHalfwayThroughAChange) {
  WidgetTester t;
  t.pumpWidget(makePrimitive(PlaceholderProps{}));
  TabController tabs({.length = 3, .initialIndex = 0});
  int notified = 0;
  tabs.addListener([&] { ++notified; });
  tabs.animateTo(2, std::chrono::milliseconds(300), Curves::linear);
  // The index changes at once, while animationValue travels from 0 to 2 and so reads 1.0 at half
  // time.
  EXPECT_EQ(tabs.index(), 2);
  EXPECT_TRUE(tabs.indexIsChanging());
  t.pump(std::chrono::milliseconds(150));
  EXPECT_DOUBLE_EQ(tabs.animationValue(), 1.0);
  t.pump(std::chrono::milliseconds(150));
  EXPECT_DOUBLE_EQ(tabs.animationValue(), 2.0);
  EXPECT_FALSE(tabs.indexIsChanging());
  EXPECT_EQ(notified, 2) << "once when the change starts, once when it settles";
  EXPECT_EQ(tabs.previousIndex(), 0);
}

TEST(DefaultTabController, KeepsItsControllerUntilTheLengthChanges) {
  // Revisions below 10 ask for four tabs, later ones for two.
  auto revision = std::make_shared<ValueNotifier<int>>(0);
  WidgetTester t;
  std::shared_ptr<TabController> seen;
  // seen starts out null, so this flag tells a probe that found no controller from one that was
  // never built.
  bool looked = false;
  auto probe = Builder({.builder = [&](BuildContext& c) {
    seen = DefaultTabController::maybeOf(c);
    looked = true;
    return makePrimitive(PlaceholderProps{});
  }});
  t.pumpWidget(probe);
  EXPECT_TRUE(looked);
  EXPECT_EQ(seen, nullptr) << "none above";

  // Proves that the rebuild took place; without it, an unchanged controller could just mean that
  // nothing was rebuilt.
  int builds = 0;
  t.pumpWidget(ValueListenableBuilder<int>(
      {.valueListenable = revision, .builder = [&](BuildContext&, const int& r, const Widget&) {
         ++builds;
         return DefaultTabController({.length = r < 10 ? 4 : 2, .initialIndex = 2, .child = probe});
       }}));
  ASSERT_NE(seen, nullptr);
  std::shared_ptr<TabController> first = seen;
  EXPECT_EQ(first->length(), 4);
  EXPECT_EQ(first->index(), 2);
  // Moves away from initialIndex 2, so a controller created anew would show up as index 2 instead
  // of 3.
  first->animateTo(3);
  t.pump(std::chrono::milliseconds(400));

  revision->setValue(1);
  t.pump();
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(seen, first) << "a rebuild with the same length keeps the controller and its index";
  EXPECT_EQ(seen->index(), 3);

  // Crosses to two tabs, whose last index is 1; both the current index 3 and initialIndex 2 lie
  // beyond it.
  revision->setValue(10);
  t.pump();
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->length(), 2);
  EXPECT_EQ(seen->index(), 1) << "the selected index is kept within the new length";
}

TEST(ScrollController, AnimatesWithinItsExtentAndKnowsTheEnd) {
  WidgetTester t;
  t.pumpWidget(makePrimitive(PlaceholderProps{}));
  ScrollController s;
  s.applyDimensions(1000, 500);
  // The target is cut to 1000 before the run starts, not on each tick: at half time the offset is
  // 500, where an uncut run would already have passed the end.
  auto f = s.animateTo(5000, std::chrono::milliseconds(300), Curves::linear);
  t.pump(std::chrono::milliseconds(150));
  EXPECT_DOUBLE_EQ(s.offset(), 500);
  t.pump(std::chrono::milliseconds(150));
  EXPECT_DOUBLE_EQ(s.offset(), 1000) << "clamped to the extent";
  EXPECT_TRUE(s.isNearEnd());
  // 850 is 150 short of the end: too far for the default distance, but within an explicit 150,
  // limit included.
  s.jumpTo(850);
  EXPECT_FALSE(s.isNearEnd());
  EXPECT_TRUE(s.isNearEnd(150));
}

TEST(Lifecycle, ListenersHearChangesFedByTheEmbedder) {
  WidgetTester t;
  std::vector<AppLifecycleState> heard;
  auto id = t.binding().addLifecycleListener([&](AppLifecycleState s) { heard.push_back(s); });
  t.binding().handleLifecycleStateChanged(AppLifecycleState::inactive);
  // The same state a second time is not reported again, so inactive is heard once.
  t.binding().handleLifecycleStateChanged(AppLifecycleState::inactive);
  t.binding().handleLifecycleStateChanged(AppLifecycleState::resumed);
  // After the removal, paused must not reach the listener, which is why the expected list stops at
  // resumed.
  t.binding().removeLifecycleListener(id);
  t.binding().handleLifecycleStateChanged(AppLifecycleState::paused);
  EXPECT_EQ(heard, (std::vector<AppLifecycleState>{AppLifecycleState::inactive,
                                                   AppLifecycleState::resumed}));
}

TEST(Locales, ResolveAgainstTheDesktopLanguages) {
  const std::vector<Locale> supported{{"en", ""}, {"es", ""}};
  struct Case {
    std::string env;
    std::string expected;
  };
  // es_MX finds es by its language alone; de_DE matches nothing and ends at en, the first
  // supported locale.
  for (const auto& c :
       std::vector<Case>{{"es_MX.UTF-8", "es"}, {"en_GB", "en"}, {"de_DE", "en"}, {"C", "en"}}) {
    std::vector<Locale> preferred;
    Locale l = Locale::parse(c.env);
    // A value that parses to no language leaves the list empty, and resolveLocale must still
    // return a supported locale.
    if (!l.languageCode.empty()) preferred.push_back(l);
    EXPECT_EQ(resolveLocale(preferred, supported).languageCode, c.expected) << c.env;
  }
}

}  // namespace
}  // namespace ui
