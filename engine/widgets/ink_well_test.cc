// The ink well tints with the pointer over it and while pressed, and takes taps and long presses.
#include "engine/widgets/ink_well.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/text.h"

namespace ui {
namespace {

// Collects what the ink well's handlers report. A test declares it before its tester, so it
// outlives the widget tree whose lambdas point at it.
struct Taps {
  int taps = 0, longPresses = 0;
  std::vector<bool> hovers;
};

// Without handlers the callbacks are empty functions, not lambdas that do nothing, because the ink
// well takes any non-empty one as clickable. Hover is recorded either way, and the explicit tints
// make hover and press distinguishable whatever the theme.
Widget card(Taps* taps, bool withHandlers) {
  return Center(SizedBox(
      {.width = 200,
       .height = 80,
       .child = InkWell({.onTap = withHandlers ? std::function<void()>([taps] { ++taps->taps; })
                                               : std::function<void()>(),
                         .onLongPress = withHandlers
                                            ? std::function<void()>([taps] { ++taps->longPresses; })
                                            : std::function<void()>(),
                         .onHover = [taps](bool in) { taps->hovers.push_back(in); },
                         .hoverColor = Color(0x11000000),
                         .highlightColor = Color(0x22000000),
                         .borderRadius = BorderRadius::circular(12),
                         .child = Text("Row")})}));
}

TEST(InkWell, TintsWhileHoveredAndPressedAndTakesTapsAndLongPresses) {
  Taps taps;
  WidgetTester t;
  t.pumpWidget(App({.home = card(&taps, true)}));
  auto well = find::byKind("InkWell");
  const auto& idle = t.props<InkWellPrimitiveProps>(well);
  EXPECT_TRUE(idle.clickable);
  EXPECT_EQ(idle.overlayColor, Colors::transparent);
  EXPECT_EQ(idle.borderRadius, BorderRadius::circular(12));

  t.hover(well);
  EXPECT_EQ(t.props<InkWellPrimitiveProps>(well).overlayColor, Color(0x11000000));
  EXPECT_TRUE(t.props<InkWellPrimitiveProps>(well).hovered);
  t.sendPointer(well, {.type = PointerEventType::down, .buttons = kPrimaryButton});
  EXPECT_EQ(t.props<InkWellPrimitiveProps>(well).overlayColor, Color(0x22000000));
  // The pointer is still over the surface when the button comes up, so the overlay falls back to
  // the hover tint, not to transparent.
  t.sendPointer(well, {.type = PointerEventType::up, .buttons = 0});
  EXPECT_EQ(t.props<InkWellPrimitiveProps>(well).overlayColor, Color(0x11000000));
  EXPECT_EQ(taps.taps, 1);
  t.hoverExit();
  EXPECT_EQ(t.props<InkWellPrimitiveProps>(well).overlayColor, Colors::transparent);
  EXPECT_EQ(taps.hovers, (std::vector<bool>{true, false}));

  // The tap count must stay at 1 from the earlier click: a long press does not also count as a tap
  // when it ends.
  t.longPress(well);
  EXPECT_EQ(taps.longPresses, 1);
  EXPECT_EQ(taps.taps, 1);
  EXPECT_FALSE(t.props<InkWellPrimitiveProps>(well).pressed);
}

TEST(InkWell, WithoutHandlersItNeitherTintsNorAsksForTheHand) {
  Taps taps;
  WidgetTester t;
  t.pumpWidget(App({.home = card(&taps, false)}));
  auto well = find::byKind("InkWell");
  // The hover flag is set here too, but build masks it with clickable, so the overlay stays
  // transparent.
  t.hover(well);
  EXPECT_FALSE(t.props<InkWellPrimitiveProps>(well).clickable);
  EXPECT_EQ(t.props<InkWellPrimitiveProps>(well).overlayColor, Colors::transparent);
  EXPECT_EQ(taps.hovers, (std::vector<bool>{true}));  // hover is still reported
}

}  // namespace
}  // namespace ui
