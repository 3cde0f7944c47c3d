// Draggable sheets, dialogs whose content scrolls past a height, and the simple options dialog.
#include <gtest/gtest.h>

#include "engine/layout/control_boxes.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/sheets.h"

namespace ui {
namespace {

using std::chrono::milliseconds;

Widget Page(Widget body) {
  return App({.home = Scaffold({.body = std::move(body)})});
}

// The height of the sheet around what `inside` finds.
double sheetHeight(WidgetTester& t, const Finder& inside = find::text("sheet body")) {
  // Reads the height the sheet sets on its SizedBox, not the laid-out one, so it shows the size
  // times the room even where a parent gives the box less. The box found must have a height, since
  // the optional is dereferenced unchecked.
  return *t.props<SizedBoxProps>(find::ancestor(inside, find::byKind("SizedBox"))).height;
}

// With snapping on, the stops are 0.25, 0.6 and 0.9, which in the 1000-high windows below are 250,
// 600 and 900. The builder ignores the scroll controller, so only drags and the outside controller
// can move this sheet.
Widget Sheet(std::shared_ptr<DraggableScrollableController> controller, bool snap = false) {
  return DraggableScrollableSheet({.initialChildSize = 0.5,
                                   .minChildSize = 0.25,
                                   .maxChildSize = 0.9,
                                   .snap = snap,
                                   .snapSizes = {0.6},
                                   .controller = std::move(controller),
                                   .builder = [](BuildContext&, std::shared_ptr<ScrollController>) {
                                     return Container(
                                         {.color = Colors::white, .child = Text("sheet body")});
                                   }});
}

TEST(DraggableScrollableSheet, StartsAtItsInitialSizeAndDragsWithinItsLimits) {
  WidgetTester t({.size = {600, 1000}});
  auto controller = DraggableScrollableController::create();
  t.pumpWidget(App({.home = Sheet(controller)}));
  EXPECT_DOUBLE_EQ(sheetHeight(t), 500);
  EXPECT_DOUBLE_EQ(controller->size(), 0.5);

  struct Step {
    double dragBy, height;
  };
  // Each drag starts where the last one ended: 500 + 200 = 700, then 1700 is held at 900, then 900
  // - 2000 is held at 250, and 250 + 50 = 300. The last step also shows that the excess of a
  // clamped drag is not remembered.
  for (Step s : {Step{-200, 700}, Step{-1000, 900}, Step{2000, 250}, Step{-50, 300}}) {
    t.drag(find::text("sheet body"), {0, s.dragBy});
    EXPECT_NEAR(sheetHeight(t), s.height, 1e-9) << "after a drag by " << s.dragBy;
    EXPECT_NEAR(controller->size(), s.height / 1000, 1e-12);
  }
  // The laid-out box is needed here, as the height alone does not tell which edge stays put. After
  // all the drags the bottom must still be at the window's bottom.
  auto r =
      laidOutRect(t.findOne(find::ancestor(find::text("sheet body"), find::byKind("SizedBox"))));
  ASSERT_TRUE(r);
  EXPECT_DOUBLE_EQ(r->top + r->height, 1000) << "anchored to the bottom";
  EXPECT_DOUBLE_EQ(r->width, 600);
}

TEST(DraggableScrollableSheet, TheControllerJumpsAndAnimatesWithinTheLimits) {
  WidgetTester t({.size = {600, 1000}});
  auto controller = DraggableScrollableController::create();
  t.pumpWidget(App({.home = Sheet(controller)}));
  // Far over the maximum of 0.9, so the sheet stops at 900 instead of 2000.
  controller->jumpTo(2);
  t.pump();
  EXPECT_DOUBLE_EQ(sheetHeight(t), 900);

  // From 0.9 to 0.5 on a linear curve, half of the 200 ms gives 0.7, or 700 pixels. Another curve
  // would not put the halfway height there.
  auto done = controller->animateTo(0.5, milliseconds(200), Curves::linear);
  t.pump(milliseconds(100));
  EXPECT_NEAR(sheetHeight(t), 700, 1e-6);
  t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(sheetHeight(t), 500);
  EXPECT_TRUE(done.isReady());

  // Replacing the page disposes the sheet's state, which must detach the controller. Otherwise the
  // jump below would call into a state that no longer exists.
  t.pumpWidget(App({.home = Text("gone")}));
  EXPECT_FALSE(controller->isAttached());
  controller->jumpTo(0.3);  // no sheet: nothing happens
}

TEST(DraggableScrollableSheet, ScrollingItsListGrowsTheSheetFirst) {
  WidgetTester t({.size = {600, 1000}});
  // Filled by the builder, so the test can scroll the very controller the sheet listens to.
  std::shared_ptr<ScrollController> list;
  t.pumpWidget(App({.home = DraggableScrollableSheet(
                        {.initialChildSize = 0.5,
                         .maxChildSize = 0.65,
                         .builder = [&](BuildContext&, std::shared_ptr<ScrollController> scroll) {
                           list = scroll;
                           // 60 rows of 56 are 3360 pixels, far more than the sheet's height, so
                           // the list has room for each offset used below.
                           return ListView({.controller = scroll,
                                            .itemCount = 60,
                                            .itemBuilder =
                                                [](BuildContext&, int i) {
                                                  return Text(i == 0 ? "sheet body"
                                                                     : std::to_string(i));
                                                },
                                            .itemExtent = 56});
                         }})}));
  ASSERT_TRUE(list);
  struct Step {
    double scrollTo, height, offset;
  };
  // The first 100 pixels all go into growth, 500 to 600, and the offset falls back to 0. Of the
  // second 100, 50 bring the sheet to its maximum of 650 and 50 remain as scrolling. At the
  // maximum the jump to 80 belongs to the list alone.
  for (Step s : {Step{100, 600, 0}, Step{100, 650, 50}, Step{80, 650, 80}}) {
    list->jumpTo(s.scrollTo);
    t.pump();
    // Measured around the ListView, since the row with the text may be scrolled out of view.
    EXPECT_NEAR(sheetHeight(t, find::byKind("ListView")), s.height, 1e-6)
        << "after scrolling to " << s.scrollTo;
    EXPECT_NEAR(list->offset(), s.offset, 1e-6);
  }
}

TEST(DraggableScrollableSheet, SnapsToTheNearestStopOnRelease) {
  struct Case {
    double dragBy, settled;
  };
  // Each case starts afresh at 500. A drag by -140 leaves 640, which is 40 from 600; by -310
  // leaves 810, 90 from 900 and 210 from 600; by 180 leaves 320, 70 from 250.
  for (Case c : {Case{-140, 600}, Case{-310, 900}, Case{180, 250}}) {
    WidgetTester t({.size = {600, 1000}});
    // The null controller also covers a sheet that nothing outside drives.
    t.pumpWidget(App({.home = Sheet(nullptr, /*snap=*/true)}));
    t.drag(find::text("sheet body"), {0, c.dragBy});
    t.pumpAndSettle();
    EXPECT_NEAR(sheetHeight(t), c.settled, 1e-6) << "after a drag by " << c.dragBy;
  }
}

TEST(DraggableScrollableSheet, InAModalSheetTakesItsShareOfTheWindowOnlyWhenScrollControlled) {
  // Without scroll control a modal sheet stops at 9/16 of the window's height.
  for (auto [controlled, height] : {std::pair{true, 850.0}, std::pair{false, 562.5}}) {
    WidgetTester t({.size = {600, 1000}});
    t.pumpWidget(Page(Builder({.builder = [controlled](BuildContext& c) {
      // The button's callback runs after this builder has returned, so it captures a copy of the
      // pointer; a reference to the local would dangle by then.
      BuildContext* ctx = &c;
      return TextButton(
          {.onPressed =
               [ctx, controlled] {
                 base::unawaited(showModalBottomSheet<bool>(
                     *ctx,
                     {.builder =
                          [](BuildContext&) {
                            return DraggableScrollableSheet(
                                {.initialChildSize = 0.85,
                                 .minChildSize = 0.5,
                                 .maxChildSize = 0.95,
                                 .expand = false,
                                 .builder = [](BuildContext&, std::shared_ptr<ScrollController>) {
                                   return Text("sheet body");
                                 }});
                          },
                      .isScrollControlled = controlled}));
               },
           .child = Text("Open")});
    }})));
    t.tap(find::text("Open"));
    // The laid-out height is what counts here: the SizedBox's own height property would say 850 in
    // the capped case too.
    auto r =
        laidOutRect(t.findOne(find::ancestor(find::text("sheet body"), find::byKind("SizedBox"))));
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->height, height, 0.5) << (controlled ? "scroll controlled" : "capped");
  }
}

TEST(DraggableScrollableSheet, InAModalSheetStandsOnTheKeyboardAndDragsWithinTheRoomAboveIt) {
  // 92 % of the window between 50 % and 95 %, as the editors use it; the sizes follow the keyboard.
  struct Step {
    double dragBy, height;
  };
  struct Case {
    double keyboard;
    double opened;
    std::vector<Step> steps;
  };
  // With a keyboard of 300 the room is 700: 0.92 of it is 644, 0.95 is 665 and 0.5 is 350. A drag
  // by -200 would reach 844 and stops at 665; 600 back down would leave 65 and stops at 350.
  // Without a keyboard the same steps go 920, 950, 500.
  for (const Case& c :
       {Case{0, 920, {{-200, 950}, {600, 500}}}, Case{300, 644, {{-200, 665}, {600, 350}}}}) {
    WidgetTester t({.size = {600, 1000}});
    t.setViewInsets({0, 0, 0, c.keyboard});
    t.pumpWidget(Page(Builder({.builder = [](BuildContext& ctx) {
      BuildContext* page = &ctx;
      return TextButton(
          {.onPressed =
               [page] {
                 base::unawaited(showModalBottomSheet<bool>(
                     *page,
                     {.builder =
                          [](BuildContext&) {
                            return DraggableScrollableSheet(
                                {.initialChildSize = 0.92,
                                 .minChildSize = 0.5,
                                 .maxChildSize = 0.95,
                                 .expand = false,
                                 .builder = [](BuildContext&, std::shared_ptr<ScrollController> s) {
                                   // "grab" stands outside the list, so a drag on it resizes the
                                   // sheet directly instead of scrolling the list.
                                   return Column(
                                       {.children = {
                                            Text("grab"),
                                            Expanded({.child = ListView(
                                                          {.controller = s,
                                                           .children = {Text("sheet body")}})})}});
                                 }});
                          },
                      .isScrollControlled = true,
                      .enableDrag = false}));
               },
           .child = Text("Open")});
    }})));
    t.tap(find::text("Open"));
    // Looked up anew on each call, because every drag lays the sheet out again.
    auto rect = [&] {
      return laidOutRect(t.findOne(find::ancestor(find::text("grab"), find::byKind("SizedBox"))));
    };
    ASSERT_TRUE(rect());
    EXPECT_NEAR(rect()->height, c.opened, 0.5) << "keyboard " << c.keyboard;
    // The bottom edge rests on the keyboard, at 700 when it is 300 high, and not on the window's
    // bottom at 1000.
    EXPECT_NEAR(rect()->top + rect()->height, 1000 - c.keyboard, 0.5) << "standing on it";
    for (Step s : c.steps) {
      t.drag(find::text("grab"), {0, s.dragBy});
      EXPECT_NEAR(rect()->height, s.height, 0.5)
          << "keyboard " << c.keyboard << ", after a drag by " << s.dragBy;
    }
  }
}

TEST(ModalBottomSheet, ADownwardDragPastAThirdClosesItAndAShortOneSpringsBack) {
  struct Case {
    const char* name;
    double drag;
    bool enableDrag;
    bool closes;
    bool guarded = false;  // its PopScope refuses
  };
  // The content is 600 high, so a third is 200: 60 falls short of it and 260 goes past. The last
  // three cases show what must not close the sheet however long the drag: moving up, dragging
  // switched off, and a PopScope that refuses.
  const Case cases[] = {
      {"short drag", 60, true, false},
      {"past a third", 260, true, true},
      {"upward", -200, true, false},
      {"drag switched off", 260, false, false},
      {"past a third, refused", 260, true, false, true},
  };
  for (const auto& c : cases) {
    WidgetTester t({.size = {600, 1000}});
    // Empty until the button is tapped, as showModalBottomSheet first runs in its callback.
    std::optional<base::Future<std::optional<bool>>> shown;
    std::vector<bool> invoked;
    t.pumpWidget(Page(Builder({.builder = [&](BuildContext& ctx) {
      BuildContext* context = &ctx;
      return TextButton({.onPressed =
                             [&, context] {
                               shown = showModalBottomSheet<bool>(
                                   *context,
                                   {.builder =
                                        [&](BuildContext&) -> Widget {
                                          Widget body = SizedBox(
                                              {.height = 600, .child = Center(Text("sheet body"))});
                                          if (!c.guarded) return body;
                                          return PopScope(
                                              {.canPop = false,
                                               .onPopInvoked =
                                                   [&](bool didPop, const std::any&) {
                                                     invoked.push_back(didPop);
                                                   },
                                               .child = std::move(body)});
                                        },
                                    .isScrollControlled = true,
                                    .enableDrag = c.enableDrag});
                             },
                         .child = Text("Open")});
    }})));
    t.tap(find::text("Open"));
    // Taken before the drag, so that a sheet that stays open can be compared with its own starting
    // place.
    const double top = laidOutRect(t.findOne(find::text("sheet body")))->top;
    t.drag(find::text("sheet body"), {0, c.drag});
    t.pumpAndSettle();
    EXPECT_EQ(shown->isReady(), c.closes) << c.name;
    // A refused drag must ask the PopScope exactly once and tell it that nothing was popped. The
    // other cases have no PopScope, so the list stays empty.
    EXPECT_EQ(invoked, c.guarded ? std::vector<bool>{false} : std::vector<bool>{}) << c.name;
    if (c.closes) {
      // Closing by a drag answers none, since no value was chosen.
      EXPECT_EQ(shown->get(), std::nullopt) << c.name;
      EXPECT_FALSE(t.exists(find::text("sheet body"))) << c.name;
    } else {
      EXPECT_NEAR(laidOutRect(t.findOne(find::text("sheet body")))->top, top, 0.5)
          << c.name << ": back in its place";
    }
  }
}

// A sheet with a colour keeps a strip above its content for the drag handle; a clear one leaves
// the content to draw the card, so the handle lies on the card. Either way the sheet is only as
// tall as its content and a tap above it reaches the barrier.
TEST(ModalBottomSheet, TheDragHandleSitsOnTheSheetAndTheBarrierAboveTakesTaps) {
  struct Case {
    const char* name;
    std::optional<Color> background;
    // Whether the handle is expected over the content or in a strip of its own above it.
    bool handleOnContent;
  };
  const Case cases[] = {
      {"the theme's card", std::nullopt, false},
      {"a card drawn by the content", Colors::transparent, true},
  };
  for (const auto& c : cases) {
    WidgetTester t({.size = {600, 1000}});
    t.pumpWidget(Page(Builder({.builder = [&](BuildContext& ctx) {
      BuildContext* context = &ctx;
      return TextButton({.onPressed =
                             [&, context] {
                               base::unawaited(showModalBottomSheet<bool>(
                                   *context, {.builder =
                                                  [](BuildContext&) {
                                                    return SizedBox(
                                                        {.key = ValueKey("card"),
                                                         .height = 300,
                                                         .child = Center(Text("sheet body"))});
                                                  },
                                              .isScrollControlled = true,
                                              .backgroundColor = c.background,
                                              .showDragHandle = true}));
                             },
                         .child = Text("Open")});
    }})));
    t.tap(find::text("Open"));
    auto card = laidOutRect(t.findOne(find::byKey(ValueKey("card"))));
    ASSERT_TRUE(card) << c.name;
    // The content's top is at 700 with either background, so a strip for the handle adds height
    // above the content and does not push it down.
    EXPECT_NEAR(card->top, 1000 - 300, 0.5) << c.name << ": standing on the window's bottom";

    auto* layout = EngineLayout::of(t.binding());
    // The handle is drawn by the render box and is no widget a finder could reach, so the test
    // asks the box itself.
    auto* sheet =
        dynamic_cast<RenderBottomSheet*>(layout->boxOf(t.findOne(find::byKind("BottomSheet"))));
    ASSERT_TRUE(sheet) << c.name;
    auto handle = sheet->dragHandleRect();
    ASSERT_TRUE(handle) << c.name;
    // The handle's rect is relative to the sheet's box; adding the box's global top makes it
    // comparable with the card's.
    const double handleTop = sheet->globalRect().top + handle->top;
    // With the card's top at 700, a handle on the content lies between 700 and 716, while one in
    // the strip ends by 700 and starts no higher than 678.
    if (c.handleOnContent) {
      EXPECT_GE(handleTop, card->top) << c.name << ": on the card";
      EXPECT_LE(handleTop + handle->height, card->top + 16) << c.name << ": at its top edge";
    } else {
      EXPECT_LE(handleTop + handle->height, card->top) << c.name << ": in the strip above";
      EXPECT_GE(handleTop, card->top - 22) << c.name;
    }

    // The point is at y 660, above both handle positions. The frontmost element there must be the
    // barrier, which fails if the sheet's box reaches higher than what it shows.
    auto above = layout->elementsAt({300, card->top - 40});
    ASSERT_FALSE(above.empty()) << c.name;
    EXPECT_STREQ(static_cast<RenderElement*>(above.front())->kind(), "ModalBarrier") << c.name;
  }
}

TEST(Dialog, ContentBeyondItsMaximumHeightScrolls) {
  struct Case {
    std::optional<double> height, factor;
    double limit;
  };
  // The window is 800 high, so a factor of 0.5 means 400. Each limit is tried alone and then both
  // together, where 500 against 400 must give 400.
  const Case cases[] = {{300, std::nullopt, 300}, {std::nullopt, 0.5, 400}, {500, 0.5, 400}};
  for (const Case& c : cases) {
    WidgetTester t({.size = {1000, 800}});
    std::vector<Widget> rows;
    // 40 rows of 40 make 1600 pixels, more than any of the limits, so the content has to scroll in
    // each case.
    for (int i = 0; i < 40; ++i)
      rows.push_back(SizedBox({.height = 40, .child = Text("Row " + std::to_string(i))}));
    t.pumpWidget(Page(AlertDialog(
        {.title = Text("Long"),
         .content = Column({.mainAxisSize = MainAxisSize::min, .children = std::move(rows)}),
         .maxContentHeight = c.height,
         .maxContentHeightFactor = c.factor})));
    auto view = laidOutRect(t.findOne(find::byKind("ScrollView")));
    ASSERT_TRUE(view);
    EXPECT_NEAR(view->height, c.limit, 0.5);
    // The last row starts below the view. It can only end inside it if the content really scrolls
    // and is not just cut off at the limit.
    t.ensureVisible(find::text("Row 39"));
    auto last = laidOutRect(t.findOne(find::text("Row 39")));
    ASSERT_TRUE(last);
    EXPECT_LE(last->top + last->height, view->top + view->height + 0.5) << "scrolled into view";
  }
}

TEST(Dialog, ShortContentKeepsItsOwnHeightUnderAMaximum) {
  WidgetTester t({.size = {1000, 800}});
  t.pumpWidget(Page(AlertDialog({.content = SizedBox({.height = 120, .child = Text("short")}),
                                 .maxContentHeightFactor = 0.5})));
  // The limit would be 400 here. A view of 120 shows that the factor is a ceiling and not a height
  // to fill.
  auto view = laidOutRect(t.findOne(find::byKind("ScrollView")));
  ASSERT_TRUE(view);
  EXPECT_NEAR(view->height, 120, 0.5);
}

TEST(SimpleDialog, AnOptionAnswersItsValueAndTheBarrierNone) {
  for (bool pick : {true, false}) {
    WidgetTester t;
    base::Future<std::optional<std::string>> answer;
    t.pumpWidget(App(
        {.home = Builder({.builder = [&](BuildContext& c) {
           BuildContext* ctx = &c;
           return Scaffold(
               {.body = TextButton(
                    {.onPressed =
                         [&answer, ctx] {
                           answer = showDialog<std::string>(*ctx, {.builder = [](BuildContext& d) {
                             BuildContext* dc = &d;
                             return SimpleDialog(
                                 {.title = Text("Colour"),
                                  .children = {
                                      SimpleDialogOption(
                                          {.onPressed =
                                               [dc] { Navigator::pop(*dc, std::string("red")); },
                                           .child = Text("Red")}),
                                      SimpleDialogOption(
                                          {.onPressed =
                                               [dc] { Navigator::pop(*dc, std::string("blue")); },
                                           .child = Text("Blue")}),
                                  }});
                           }});
                         },
                     .child = Text("Open")})});
         }})}));
    t.tap(find::text("Open"));
    ASSERT_TRUE(t.exists(find::text("Colour")));
    if (pick)
      t.tap(find::text("Blue"));
    else
      t.tapBarrier();
    // Checked before get(), so a dialog that stayed open fails here instead of being asked for an
    // answer it lacks.
    ASSERT_TRUE(answer.isReady());
    EXPECT_EQ(answer.get(), pick ? std::optional<std::string>("blue") : std::nullopt);
    EXPECT_FALSE(t.exists(find::text("Colour")));
  }
}

TEST(SimpleDialog, ShowSimpleDialogAnswersTheChosenKeyAndNoneWhenDismissed) {
  enum class Close { pick, barrier, escape };
  // The trace shows the enum's number on a failure: 0 for pick, 1 for barrier, 2 for escape.
  for (Close close : {Close::pick, Close::barrier, Close::escape}) {
    SCOPED_TRACE(static_cast<int>(close));
    WidgetTester t;
    // Optional, so a tap that never reached showSimpleDialog can be told from a dialog still
    // waiting; the assertion below checks for both.
    std::optional<base::Future<std::optional<std::string>>> answer;
    t.pumpWidget(Page(Builder({.builder = [&](BuildContext& c) {
      BuildContext* ctx = &c;
      return TextButton({.onPressed =
                             [&answer, ctx] {
                               answer = showSimpleDialog(*ctx, "Assign",
                                                         {{"choice-truck-7", "Truck \u00b7 Unit 7"},
                                                          {"choice-tool-3", "Tool \u00b7 Bender"}});
                             },
                         .child = Text("Open")});
    }})));
    t.tap(find::text("Open"));
    ASSERT_TRUE(t.exists(find::text("Assign")));
    EXPECT_TRUE(t.exists(find::text("Truck \u00b7 Unit 7")));
    if (close == Close::pick)
      t.tap(find::byKey(ValueKey("choice-tool-3")));
    else if (close == Close::barrier)
      t.tapBarrier();
    else
      t.sendKey(LogicalKey::escape);
    t.pumpAndSettle();
    ASSERT_TRUE(answer && answer->isReady());
    EXPECT_EQ(answer->get(),
              close == Close::pick ? std::optional<std::string>("choice-tool-3") : std::nullopt);
    EXPECT_FALSE(t.exists(find::text("Assign")));
  }
}

}  // namespace
}  // namespace ui
