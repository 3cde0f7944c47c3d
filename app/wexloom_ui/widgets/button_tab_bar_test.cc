/*
 * Pins the tab geometry to hand-worked numbers, then pumps the bar in a widget tester and watches
 * it from outside. Tabs are found by the global keys the bar's state hands out, and scrolling is
 * read from the controller of the "tab-strip" scroll view. Redraws are told by matching the
 * primitives updated in a frame against the primitives under a tab. The scrolling tests compute
 * their targets with tabOffsets and tabScrollOffset, so they show that the bar agrees with those
 * functions, while the first two tests show that the functions themselves are right.
 */
#include "app/wexloom_ui/widgets/button_tab_bar.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/core/builders.h"
#include "engine/core/default_tab_controller.h"
#include "engine/core/notifier.h"
#include "engine/core/text_measure.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

namespace find = ui::find;
using ui::TextDirection;

// Returns a reference to the state's own list, which changes when tabs are added or removed. Copy
// it to compare keys across a rebuild.
const std::vector<ui::GlobalKeyBase>& tabKeys(const ui::WidgetTester& tester) {
  return tester.state<WexloomButtonTabBarState>(find::byType<WexloomButtonTabBarWidget>())
      .tabKeys();
}
// at() throws when the bar has no such tab, so a wrong index fails at once instead of reading past
// the list.
ui::Finder tab(const ui::WidgetTester& tester, int i) {
  return find::byKey(tabKeys(tester).at(i));
}
std::shared_ptr<ui::TabController> tabController(ui::TabController::Options o) {
  return std::make_shared<ui::TabController>(o);
}

// Ids of the primitives that make up tab i, the tab's own included.
std::set<std::uint64_t> primitivesOfTab(const ui::WidgetTester& tester, int i) {
  std::set<std::uint64_t> ids;
  auto isRender = find::byPredicate(
      [](ui::Element& e) { return dynamic_cast<ui::RenderElement*>(&e) != nullptr; }, "primitive");
  for (auto* e : tester.findAll(find::descendant(tab(tester, i), isRender))) ids.insert(e->id());
  // The key may sit on an element that is itself a primitive, so it is checked apart from its
  // descendants.
  if (auto* own = dynamic_cast<ui::RenderElement*>(&tester.findOne(tab(tester, i))))
    ids.insert(own->id());
  return ids;
}

// Draws one frame d later and tells which tabs had a primitive updated in it.
std::set<int> tabsRedrawnAfter(ui::WidgetTester& tester, base::Duration d, int tabCount) {
  tester.advance(d);
  // The clock has to move before the frame is drawn, and the changes are taken after it, so the
  // result shows what the bar did at the new time.
  tester.binding().drawFrame();
  auto changes = tester.binding().takeFrameChanges();
  std::set<int> redrawn;
  for (int i = 0; i < tabCount; ++i) {
    // Ids are gathered after the frame, so they belong to the tabs as they stand once it is drawn.
    auto ids = primitivesOfTab(tester, i);
    for (auto* e : changes.updated)
      if (ids.count(e->id())) redrawn.insert(i);
  }
  return redrawn;
}

TEST(TabScrollOffsetTest, CentresTheTabAndClampsAtBothEnds) {
  // Five tabs of 100 in a 250-wide viewport, strip padding 10 on the left.
  auto offsets = tabOffsets({100, 100, 100, 100, 100}, TextDirection::ltr);
  // Five tabs give six entries: the sixth is the strip width, which is also where the last tab
  // ends.
  ASSERT_EQ(offsets, (std::vector<double>{0, 100, 200, 300, 400, 500}));
  const ui::EdgeInsets pad = ui::EdgeInsets::fromLTRB(10, 0, 10, 0);
  // The content is 500 of tabs plus 10 of padding on each side; what does not fit in 250 can be
  // scrolled, here 270.
  const double maxExtent = 500 + 20 - 250;
  struct Case {
    int index;
    double expected;
  };
  // Tab 1 has its centre at 150, so 150 + 10 - 125 = 35. Tab 0 would need 50 + 10 - 125 = -65 and
  // is clamped to 0; tab 4 would need 450 + 10 - 125 = 335 and is clamped to 270.
  for (const auto& c : std::vector<Case>{{0, 0}, {1, 35}, {2, 135}, {3, 235}, {4, maxExtent}}) {
    EXPECT_DOUBLE_EQ(
        tabScrollOffset(offsets, c.index, 250, 0, maxExtent, TextDirection::ltr, 500, pad),
        c.expected)
        << "tab " << c.index;
  }
}

TEST(TabScrollOffsetTest, RightToLeftMeasuresFromTheRightEnd) {
  auto offsets = tabOffsets({100, 50, 150}, TextDirection::rtl);
  // The strip width comes first here, so tab i starts at entry i + 1: tab 0 spans 200..300, tab 1
  // spans 150..200 and tab 2 spans 0..150.
  ASSERT_EQ(offsets, (std::vector<double>{300, 200, 150, 0}));
  // Scrolling starts at the right end, so it is the right inset of 20 that adds to the distance.
  // The limit of 1000 used below keeps clamping out of the result.
  const ui::EdgeInsets pad = ui::EdgeInsets::fromLTRB(0, 0, 20, 0);
  // Tab 1 spans 150..200 from the left, so its centre lies 125 from the right end.
  EXPECT_DOUBLE_EQ(tabScrollOffset(offsets, 1, 100, 0, 1000, TextDirection::rtl, 300, pad),
                   125 + 20 - 50);
}

TEST(ButtonTabBarTest, OpensCentredAndFollowsTheControllerWithAScroll) {
  auto controller = tabController({.length = 7, .initialIndex = 3});
  ui::WidgetTester tester({.size = {300, 600}});
  std::vector<std::string> tabs{"One", "Two", "Three", "Four", "Five", "Six", "Seven"};
  std::vector<int> taps;
  // Both label styles are the same, so a tab's width does not depend on whether it is selected and
  // the widths computed below hold during the fade.
  ui::TextStyle style{.fontSize = 16};
  tester.pumpWidget(WexloomButtonTabBar({.tabs = tabs,
                                         .controller = controller,
                                         .labelStyle = style,
                                         .unselectedLabelStyle = style,
                                         .onTap = [&](int i) { taps.push_back(i); }}));
  std::vector<double> widths;
  // The 40 is the default label padding, 20 on the left and 20 on the right.
  for (const auto& t : tabs) widths.push_back(ui::measureTextWidth(t, style) + 40);
  double strip = 0;
  for (double w : widths) strip += w;
  auto offsets = tabOffsets(widths, TextDirection::ltr);
  // The default strip padding has no horizontal part, so the extent is just the overflow, and
  // empty insets serve in the expected offsets.
  double maxExtent = std::max(0.0, strip - 300);
  auto expected = [&](int i) {
    return tabScrollOffset(offsets, i, 300, 0, maxExtent, TextDirection::ltr, strip, {});
  };
  // This refers to the controller object itself, so each later offset() call reads the current
  // position.
  const auto& scroll =
      *tester.props<ui::SingleChildScrollViewProps>(find::byKey(ui::ValueKey("tab-strip")))
           .controller;
  ASSERT_GT(maxExtent, 0) << "the strip must overflow for the test to mean anything";
  EXPECT_DOUBLE_EQ(scroll.offset(), expected(3)) << "opens on the selected tab, no animation";

  // Tab 4's centre can meet the viewport's centre: the strip eases there over 300 ms.
  const double from = expected(3), to = expected(4);
  // These two guards make sure tab 4 is reached by a real move and is not clamped; otherwise the
  // half-way value would say little about centring.
  ASSERT_GT(to, from);
  ASSERT_LT(to, maxExtent);
  tester.tap(tab(tester, 4));
  EXPECT_EQ(taps, std::vector<int>{4});
  EXPECT_DOUBLE_EQ(scroll.offset(), from) << "starts where it was";
  tester.pump(std::chrono::milliseconds(150));
  // 150 of 300 ms is 0.5 of the run, and the curve is applied to that fraction before it scales
  // the distance.
  EXPECT_DOUBLE_EQ(scroll.offset(), from + (to - from) * ui::Curves::ease(0.5)) << "half way";
  tester.pump(std::chrono::milliseconds(149));
  // At 299 ms the strip must still be short of its target, which together with the next step fixes
  // the length at 300 ms.
  EXPECT_LT(scroll.offset(), to);
  tester.pump(std::chrono::milliseconds(1));
  EXPECT_DOUBLE_EQ(scroll.offset(), to) << "there at 300 ms, centred";
  tester.pumpAndSettle();
  EXPECT_EQ(controller->index(), 4);

  tester.ensureVisible(tab(tester, 6));  // past the strip's edge: scrolled to first
  tester.tap(tab(tester, 6));
  tester.pumpAndSettle();
  EXPECT_DOUBLE_EQ(scroll.offset(), maxExtent) << "clamped at the end";

  // This change comes from the controller and not from a tap, so the bar has to pick it up by
  // listening.
  controller->animateTo(0);
  tester.pumpAndSettle();
  EXPECT_DOUBLE_EQ(scroll.offset(), 0) << "clamped at the start";
}

TEST(ButtonTabBarTest, ASwipeMovesTheStripAlongWithoutRedrawingTheTabs) {
  auto controller = tabController({.length = 7, .initialIndex = 2});
  ui::WidgetTester tester({.size = {300, 600}});
  std::vector<std::string> tabs{"One", "Two", "Three", "Four", "Five", "Six", "Seven"};
  tester.pumpWidget(WexloomButtonTabBar({.tabs = tabs, .controller = controller}));
  std::vector<double> widths;
  for (const auto& t : tabs) widths.push_back(ui::measureTextWidth(t, {}) + 40);
  double strip = 0;
  for (double w : widths) strip += w;
  auto offsets = tabOffsets(widths, TextDirection::ltr);
  // The extent is not floored at 0 here, so the strip must be wider than 300 for these targets to
  // make sense.
  auto centred = [&](int i) {
    return tabScrollOffset(offsets, i, 300, 0, strip - 300, TextDirection::ltr, strip, {});
  };
  const auto& scroll =
      *tester.props<ui::SingleChildScrollViewProps>(find::byKey(ui::ValueKey("tab-strip")))
           .controller;
  // If both targets were clamped to the same offset, the half-way check would pass without any
  // movement.
  ASSERT_NE(centred(2), centred(3));

  // The tab view reports a drag half way from tab 2 to tab 3.
  controller->animation().setValue(2.5);
  // No frame is pumped between setting the value and reading the offset: the strip must follow
  // within the same call.
  EXPECT_DOUBLE_EQ(scroll.offset(), (centred(2) + centred(3)) / 2);
  EXPECT_TRUE(tabsRedrawnAfter(tester, std::chrono::milliseconds(16), 7).empty());
  controller->animation().setValue(1.75);
  // 1.75 lies a quarter of the way from tab 2 back to tab 1, so the offset covers a quarter of the
  // distance between their centres.
  EXPECT_DOUBLE_EQ(scroll.offset(), centred(2) + (centred(1) - centred(2)) * 0.25);

  // The drag settles on tab 3: the index change fades tab 2 out and tab 3 in.
  controller->animation().setValue(3);
  // The animation value is already at 3, so the redraw seen next comes with the index change and
  // not with the strip's movement.
  controller->setIndex(3);
  EXPECT_EQ(tabsRedrawnAfter(tester, std::chrono::milliseconds(16), 7), (std::set<int>{2, 3}));
  tester.pumpAndSettle();
  EXPECT_DOUBLE_EQ(scroll.offset(), centred(3));
  EXPECT_TRUE(tester.takeErrors().empty());
}

TEST(ButtonTabBarTest, OldAndNewSelectionCrossFadeOver200ms) {
  auto controller = tabController({.length = 3, .initialIndex = 0});
  ui::WidgetTester tester;
  // White against black lets the red channel serve as the fade's progress: 255 is fully selected
  // and 0 is fully unselected.
  const ui::Color selected(0xffffffff), unselected(0xff000000);
  tester.pumpWidget(WexloomButtonTabBar({.tabs = {"A", "B", "C"},
                                         .controller = controller,
                                         .selectedColor = selected,
                                         .unselectedColor = unselected,
                                         .labelStyle = {.fontSize = 20},
                                         .unselectedLabelStyle = {.fontSize = 10}}));
  auto fill = [&](int i) {
    return tester
        .props<ui::ContainerProps>(find::descendant(tab(tester, i), find::byKind("Container")))
        .decoration->color->red();
  };
  auto labelSize = [&](int i) {
    return *tester.props<ui::RawTextProps>(find::descendant(tab(tester, i), find::byKind("Text")))
                .style.fontSize;
  };
  EXPECT_EQ(fill(0), 255);
  EXPECT_EQ(fill(1), 0);
  EXPECT_EQ(labelSize(0), 20);
  EXPECT_EQ(labelSize(1), 10);
  controller->setIndex(1);
  // 100 ms is the middle of the fade. Only the tab losing the selection and the one gaining it may
  // be redrawn.
  EXPECT_EQ(tabsRedrawnAfter(tester, std::chrono::milliseconds(100), 3), (std::set<int>{0, 1}))
      << "tab 2 takes no part";
  // Half of 255 is 127.5, which shows as 128 whichever way the colour is moving. The label size is
  // half way between 10 and 20, so 15.
  EXPECT_EQ(fill(1), 128) << "fading in";
  EXPECT_EQ(fill(0), 128) << "fading out";
  EXPECT_DOUBLE_EQ(labelSize(1), 15);
  EXPECT_DOUBLE_EQ(labelSize(0), 15);
  EXPECT_EQ(fill(2), 0);
  EXPECT_EQ(tabsRedrawnAfter(tester, std::chrono::milliseconds(100), 3), (std::set<int>{0, 1}));
  EXPECT_EQ(fill(1), 255);
  EXPECT_EQ(fill(0), 0);
  EXPECT_TRUE(tabsRedrawnAfter(tester, std::chrono::milliseconds(100), 3).empty())
      << "settled after 200 ms";
}

TEST(ButtonTabBarTest, TabsKeepTheirKeysWhenTabsAreAddedOrRemoved) {
  // Each list size gets a controller of the matching length, so adding or removing a tab also
  // swaps the bar's controller.
  auto three = tabController({.length = 3}), four = tabController({.length = 4}),
       two = tabController({.length = 2});
  auto labels = std::make_shared<ui::ValueNotifier<std::vector<std::string>>>(
      std::vector<std::string>{"A", "B", "C"});
  ui::WidgetTester tester;
  tester.pumpWidget(ui::ValueListenableBuilder<std::vector<std::string>>(
      {.valueListenable = labels,
       .builder = [&](ui::BuildContext&, const std::vector<std::string>& tabs, const ui::Widget&) {
         auto controller = tabs.size() == 3 ? three : tabs.size() == 4 ? four : two;
         return WexloomButtonTabBar({.tabs = tabs, .controller = controller});
       }}));
  // A copy, because the state's list is changed by the rebuilds that follow.
  auto before = tabKeys(tester);
  ASSERT_EQ(before.size(), 3u);
  // The element's address is kept to show that the tab is updated in place; equal keys alone would
  // not prove that.
  ui::Element* first = &tester.findOne(tab(tester, 0));
  labels->setValue({"A", "B", "C", "D"});
  tester.pump();
  auto after = tabKeys(tester);
  ASSERT_EQ(after.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(after[i] == before[i]) << "tab " << i;
  EXPECT_FALSE(after[3] == before[2]);
  EXPECT_EQ(&tester.findOne(tab(tester, 0)), first) << "the first tab's element lives on";
  EXPECT_TRUE(tester.exists(find::descendant(tab(tester, 3), find::text("D"))));
  labels->setValue({"A", "B"});
  tester.pump();
  ASSERT_EQ(tabKeys(tester).size(), 2u);
  // Going from four tabs to two drops the keys of C and D from the end, so B keeps the key it had
  // at the start.
  EXPECT_TRUE(tabKeys(tester)[1] == before[1]);
  EXPECT_FALSE(tester.exists(find::byKey(after[3])));
  EXPECT_TRUE(tester.takeErrors().empty());
}

TEST(ButtonTabBarTest, WithoutAControllerOfItsOwnItFollowsTheDefaultOne) {
  ui::WidgetTester tester({.size = {800, 600}});
  std::shared_ptr<ui::TabController> scoped;
  tester.pumpWidget(
      ui::DefaultTabController({.length = 3,
                                .initialIndex = 1,
                                .child = ui::Builder({.builder = [&](ui::BuildContext& c) {
                                  // The inner builder's context lies below the
                                  // DefaultTabController, which is what lets the lookup find it.
                                  scoped = ui::DefaultTabController::maybeOf(c);
                                  return WexloomButtonTabBar({.tabs = {"Jobs", "Month", "Week"}});
                                }})}));
  ASSERT_NE(scoped, nullptr);
  EXPECT_FALSE(tabKeys(tester).empty()) << "the bar draws its tabs from the scope's controller";
  tester.tap(tab(tester, 2));
  tester.pumpAndSettle();
  EXPECT_EQ(scoped->index(), 2) << "a tap selects through the default controller";
}

TEST(ButtonTabBarTest, WhenTheDefaultControllerIsReplacedItFollowsTheNewOne) {
  ui::WidgetTester tester({.size = {800, 600}});
  auto length = std::make_shared<ui::ValueNotifier<int>>(3);
  std::shared_ptr<ui::TabController> scoped;
  tester.pumpWidget(ui::ValueListenableBuilder<int>(
      {.valueListenable = length,
       .builder = [&](ui::BuildContext&, const int& n, const ui::Widget&) {
         std::vector<std::string> tabs{"Jobs", "Month", "Week"};
         tabs.resize(n);
         // The inner builder runs after this lambda has returned, so it takes its own copy of the
         // local tabs list; the other captures outlive it.
         return ui::DefaultTabController(
             {.length = n, .child = ui::Builder({.builder = [&, tabs](ui::BuildContext& c) {
                             scoped = ui::DefaultTabController::maybeOf(c);
                             return WexloomButtonTabBar({.tabs = tabs});
                           }})});
       }}));
  // A weak pointer does not keep the old controller alive. Since the rebuild overwrites scoped,
  // the pointer expires only if the scope and the bar have both let go.
  std::weak_ptr<ui::TabController> first = scoped;
  // A new length makes the scope drop its controller for a new one while the bar listens to it.
  length->setValue(2);
  tester.pump();
  ASSERT_EQ(scoped->length(), 2);
  EXPECT_TRUE(first.expired()) << "the bar let go of the old controller";
  tester.tap(tab(tester, 1));
  tester.pumpAndSettle();
  EXPECT_EQ(scoped->index(), 1);
  EXPECT_TRUE(tester.takeErrors().empty());
}

TEST(ButtonTabBarTest, WithoutTabsItIsAnEmptyBoxOfTheBarHeight) {
  WexloomButtonTabBarProps p;
  // 46 + 0 for the default label padding + 4 above and 4 below for the tab margin = 54.
  EXPECT_EQ(buttonTabBarHeight(p), 54);
}

}  // namespace
}  // namespace app
