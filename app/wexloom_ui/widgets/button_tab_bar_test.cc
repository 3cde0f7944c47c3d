#include "app/wexloom_ui/widgets/button_tab_bar.h"

#include <gtest/gtest.h>

#include "engine/core/text_measure.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scroll.h"

namespace app {
namespace {

namespace find = ui::find;
using ui::TextDirection;

TEST(TabScrollOffsetTest, CentresTheTabAndClampsAtBothEnds) {
  // Five tabs of 100 in a 250-wide viewport, strip padding 10 on the left.
  auto offsets = tabOffsets({100, 100, 100, 100, 100}, TextDirection::ltr);
  ASSERT_EQ(offsets, (std::vector<double>{0, 100, 200, 300, 400, 500}));
  const ui::EdgeInsets pad = ui::EdgeInsets::fromLTRB(10, 0, 10, 0);
  const double maxExtent = 500 + 20 - 250;
  struct Case {
    int index;
    double expected;
  };
  for (const auto& c : std::vector<Case>{{0, 0}, {1, 35}, {2, 135}, {3, 235}, {4, maxExtent}}) {
    EXPECT_DOUBLE_EQ(
        tabScrollOffset(offsets, c.index, 250, 0, maxExtent, TextDirection::ltr, 500, pad),
        c.expected)
        << "tab " << c.index;
  }
}

TEST(TabScrollOffsetTest, RightToLeftMeasuresFromTheRightEnd) {
  auto offsets = tabOffsets({100, 50, 150}, TextDirection::rtl);
  ASSERT_EQ(offsets, (std::vector<double>{300, 200, 150, 0}));
  const ui::EdgeInsets pad = ui::EdgeInsets::fromLTRB(0, 0, 20, 0);
  // Tab 1 spans 150..200 from the left, so its centre lies 125 from the right end.
  EXPECT_DOUBLE_EQ(tabScrollOffset(offsets, 1, 100, 0, 1000, TextDirection::rtl, 300, pad),
                   125 + 20 - 50);
}

TEST(ButtonTabBarTest, OpensCentredAndFollowsTheControllerWithAScroll) {
  ui::WidgetTester tester({.size = {300, 600}});
  ui::TabController controller({.length = 7, .initialIndex = 3});
  std::vector<std::string> tabs{"One", "Two", "Three", "Four", "Five", "Six", "Seven"};
  std::vector<int> taps;
  ui::TextStyle style{.fontSize = 16};
  tester.pumpWidget(WexloomButtonTabBar({.tabs = tabs,
                                         .controller = &controller,
                                         .labelStyle = style,
                                         .unselectedLabelStyle = style,
                                         .onTap = [&](int i) { taps.push_back(i); }}));
  std::vector<double> widths;
  for (const auto& t : tabs) widths.push_back(ui::measureTextWidth(t, style) + 40);
  double strip = 0;
  for (double w : widths) strip += w;
  auto offsets = tabOffsets(widths, TextDirection::ltr);
  double maxExtent = std::max(0.0, strip - 300);
  auto expected = [&](int i) {
    return tabScrollOffset(offsets, i, 300, 0, maxExtent, TextDirection::ltr, strip, {});
  };
  const auto& scroll =
      *tester.props<ui::SingleChildScrollViewProps>(find::byKey(ui::ValueKey("tab-strip")))
           .controller;
  ASSERT_GT(maxExtent, 0) << "the strip must overflow for the test to mean anything";
  EXPECT_DOUBLE_EQ(scroll.offset(), expected(3)) << "opens on the selected tab, no animation";

  tester.tap(find::byKey(ui::ValueKey("tab-6")));
  EXPECT_EQ(taps, std::vector<int>{6});
  tester.pumpAndSettle();
  EXPECT_EQ(controller.index(), 6);
  EXPECT_DOUBLE_EQ(scroll.offset(), maxExtent) << "clamped at the end";

  controller.animateTo(0);
  tester.pumpAndSettle();
  EXPECT_DOUBLE_EQ(scroll.offset(), 0) << "clamped at the start";
  tester.pumpWidget(ui::SizedBoxShrink());  // the bar lets go of the controller first
}

TEST(ButtonTabBarTest, OldAndNewSelectionCrossFadeOver200ms) {
  ui::WidgetTester tester;
  ui::TabController controller({.length = 3, .initialIndex = 0});
  const ui::Color selected(0xffffffff), unselected(0xff000000);
  tester.pumpWidget(WexloomButtonTabBar({.tabs = {"A", "B", "C"},
                                         .controller = &controller,
                                         .selectedColor = selected,
                                         .unselectedColor = unselected}));
  auto fill = [&](int i) {
    auto tab = find::byKey(ui::ValueKey("tab-" + std::to_string(i)));
    return tester.props<ui::ContainerProps>(find::descendant(tab, find::byKind("Container")))
        .decoration->color->red();
  };
  EXPECT_EQ(fill(0), 255);
  EXPECT_EQ(fill(1), 0);
  controller.setIndex(1);
  tester.pump();
  tester.pump(std::chrono::milliseconds(100));
  EXPECT_NEAR(fill(1), 128, 10) << "fading in";
  EXPECT_NEAR(fill(0), 128, 10) << "fading out";
  EXPECT_EQ(fill(2), 0) << "not involved";
  tester.pumpAndSettle();
  EXPECT_EQ(fill(1), 255);
  EXPECT_EQ(fill(0), 0);
  tester.pumpWidget(ui::SizedBoxShrink());
}

TEST(ButtonTabBarTest, WithoutTabsItIsAnEmptyBoxOfTheBarHeight) {
  WexloomButtonTabBarProps p;
  EXPECT_EQ(buttonTabBarHeight(p), 54);
}

}  // namespace
}  // namespace app
