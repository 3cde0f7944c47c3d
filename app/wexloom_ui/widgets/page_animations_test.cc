/*
 * Checks the length given to an animation controller, then plays a small screen through a widget
 * tester. The screen holds a pointer to a map owned by the test, hands some of the entries to the
 * set-up, draws one animated text per entry and disposes the map when it is removed. Because the
 * map outlives both screen and tester, the test can still read the controllers after the removal.
 */
#include "app/wexloom_ui/widgets/page_animations.h"

#include <gtest/gtest.h>

#include "engine/testing/widget_tester.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

namespace find = ui::find;
using std::chrono::milliseconds;

AnimationEffect fade(int delayMs, int durationMs) {
  return {.kind = AnimationEffect::Kind::fade,
          .delay = milliseconds(delayMs),
          .duration = milliseconds(durationMs)};
}

TEST(PageAnimationsTest, ControllerDurationCoversTheLongestEffect) {
  struct Case {
    std::vector<AnimationEffect> effects;
    int expectedMs;
  };
  // Delay counts towards the end of an effect: 200 + 400 gives 600, which beats the 500 of the
  // effect that starts at once. An effect of 100 ms delay and no duration still gives 100, so the
  // 300 ms default is kept for an empty list or a zero total.
  for (const auto& c : std::vector<Case>{{{fade(0, 600)}, 600},
                                         {{}, 300},
                                         {{fade(0, 0)}, 300},
                                         {{fade(200, 400), fade(0, 500)}, 600},
                                         {{fade(100, 0)}, 100}}) {
    EXPECT_EQ(controllerDuration(c.effects), milliseconds(c.expectedMs));
  }
  EXPECT_EQ(toString(AnimationTrigger::onActionTrigger), "AnimationTrigger.onActionTrigger");
}

// A screen that follows the calling pattern of generated pages.
class Screen : public ui::StatefulWidget {
 public:
  explicit Screen(std::map<std::string, AnimationInfo>* infos) : infos_(infos) {}
  std::shared_ptr<ui::StateBase> createState() const override;
  std::map<std::string, AnimationInfo>* infos_;
};

class ScreenState : public ui::State<Screen> {
 public:
  void initState() override {
    std::vector<AnimationInfo*> setUp;
    // An action-triggered entry is set up even when deferStart is true; a page-load entry with
    // deferStart is left out and so gets no controller. The pointers refer to map nodes, which
    // std::map does not move.
    for (auto& [name, info] : *widget().infos_)
      if (info.trigger == AnimationTrigger::onActionTrigger || !info.deferStart)
        setUp.push_back(&info);
    setupAnimations(setUp, *this);
  }
  void dispose() override { disposeAnimations(*widget().infos_); }
  ui::Widget build(ui::BuildContext&) override {
    std::vector<ui::Widget> children;
    for (auto& [name, info] : *widget().infos_)
      children.push_back(animateOnPageLoad(ui::Text(name), info));
    return ui::Column({.children = children});
  }
};
std::shared_ptr<ui::StateBase> Screen::createState() const {
  return std::make_shared<ScreenState>();
}

double opacityAbove(ui::WidgetTester& t, const std::string& name) {
  auto all = t.findAll(find::ancestor(find::text(name), find::byKind("Opacity")));
  // -1 lies outside the opacity range, so it cannot be mistaken for a faded-out 0.
  if (all.empty()) return -1;  // not animated
  auto* w = dynamic_cast<const ui::Primitive<ui::OpacityProps>*>(all.front()->widget().get());
  return w->props().opacity;
}

TEST(PageAnimationsTest, PageLoadRunsOnceDeferredAndActionOnesWait) {
  std::map<std::string, AnimationInfo> infos;
  auto effects = [] { return std::vector<AnimationEffect>{fade(0, 600)}; };
  infos["pageLoad"] = {.effects = effects};
  infos["deferred"] = {.deferStart = true, .effects = effects};
  infos["action"] = {
      .trigger = AnimationTrigger::onActionTrigger, .deferStart = true, .effects = effects};
  {
    ui::WidgetTester tester;
    tester.pumpWidget(ui::make<Screen>(&infos));
    EXPECT_EQ(infos["pageLoad"].controller->duration(), milliseconds(600));
    EXPECT_FALSE(infos["deferred"].controller) << "left out of the set-up";
    EXPECT_EQ(opacityAbove(tester, "deferred"), -1) << "shown without animation";
    // Halfway through a linear 600 ms fade from 0 to 1, hence about 0.5.
    tester.pump(milliseconds(300));
    EXPECT_NEAR(opacityAbove(tester, "pageLoad"), 0.5, 0.05);
    EXPECT_EQ(opacityAbove(tester, "action"), 0) << "stays at its start until run";
    tester.pumpAndSettle();
    EXPECT_EQ(opacityAbove(tester, "pageLoad"), 1);
    EXPECT_FALSE(infos["pageLoad"].controller->isAnimating()) << "plays once";
    // Putting another widget in place of the screen removes its state, whose dispose clears the
    // controllers checked below.
    tester.pumpWidget(ui::Text("gone"));
  }
  EXPECT_FALSE(infos["pageLoad"].controller);
  disposeAnimations(infos);  // a second time does nothing
  EXPECT_FALSE(infos["action"].controller);
}

}  // namespace
}  // namespace app
