// Resolved properties, scaffold parts, refresh, painting and stream builders.
#include <gtest/gtest.h>

#include "base/stream.h"
#include "engine/core/focus_widgets.h"
#include "engine/testing/in_app.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"

namespace ui {
namespace {

TEST(TextStyles, TextResolvesAgainstTheThemeAndEnclosingDefaults) {
  WidgetTester t({.textScaleFactor = 1.5});
  ThemeData theme = ThemeData::light();
  // The theme sets colour, size and weight. The enclosing default below sets just the weight, so
  // each property of the resolved style shows which level it came from.
  theme.textTheme.bodyMedium = {.color = Color(0xff0f172a), .fontSize = 14, .fontWeight = 500};
  t.pumpWidget(
      App({.theme = theme,
           .themeMode = ThemeMode::light,
           .home = DefaultTextStyle(
               {.style = {.fontWeight = 700},
                .child = Column({.children = {
                                     Text("plain"),
                                     Text("red", {.style = TextStyle{.color = Colors::red}}),
                                 }})})}));
  // The weight is 700 from the enclosing default, not the theme's 500. Colour and size are unset
  // there and fall through to the theme, where 14 times the scale of 1.5 gives 21.
  const auto& plain = t.props<RawTextProps>(find::text("plain")).style;
  EXPECT_EQ(plain.color, Color(0xff0f172a));
  EXPECT_EQ(plain.fontWeight, 700);
  EXPECT_DOUBLE_EQ(*plain.fontSize, 21) << "text scale applied";
  const auto& red = t.props<RawTextProps>(find::text("red")).style;
  EXPECT_EQ(red.color, Colors::red);
  EXPECT_EQ(red.fontWeight, 700);
}

TEST(Scaffold, TheDrawerOpensAboveTheBodyAndItsBarrierClosesIt) {
  WidgetTester t;
  t.pumpWidget(App({.home = Scaffold({.appBar = AppBar({.title = Text("Jobs")}),
                                      .body = Text("body"),
                                      .drawer = Drawer({.child = Text("menu")})})}));
  EXPECT_FALSE(t.exists(find::text("menu")));
  t.state<ScaffoldState>(find::byType<ScaffoldWidget>()).openDrawer();
  t.pump();
  EXPECT_TRUE(t.exists(find::text("menu")));
  // No pump follows, so the tap by itself must leave the menu gone.
  t.tap(find::byKind("ModalBarrier"));
  EXPECT_FALSE(t.exists(find::text("menu")));
}

TEST(Refresh, F5RunsTheRefreshOnceUntilItEnds) {
  WidgetTester t;
  int runs = 0;
  // The test decides when the refresh ends. Until done completes, the first run stays open and a
  // second key press arrives in the middle of it.
  base::Completer<void> done;
  t.pumpWidget(
      InApp(RefreshIndicator({.onRefresh =
                                  [&] {
                                    ++runs;
                                    return done.future();
                                  },
                              .child = Focus({.autofocus = true, .child = Text("list")})})));
  t.pump();
  t.sendKey(LogicalKey::f5);
  EXPECT_TRUE(t.props<RefreshIndicatorPrimitiveProps>(find::byKind("RefreshIndicator")).refreshing);
  // The other refresh shortcut, pressed while the first future is pending, must not start a second
  // run.
  t.sendKey(LogicalKey::keyR, false, true);
  EXPECT_EQ(runs, 1);
  done.complete();
  t.pump();
  EXPECT_FALSE(t.props<RefreshIndicatorPrimitiveProps>(find::byKind("RefreshIndicator")).refreshing);
  // With the first run over, the shortcut works again. done is already complete, so this run gets
  // a future that has ended, and just its start is counted.
  t.sendKey(LogicalKey::keyR, false, true);
  EXPECT_EQ(runs, 2);
}

TEST(Focus, AutofocusTakesFocusAfterTheFirstFrame) {
  WidgetTester t;
  auto node = FocusNode::create();
  t.pumpWidget(InApp(TextField({.focusNode = node, .autofocus = true})));
  // A second frame is needed here: focus is requested once the first has been built, and the
  // field's focused property changes with the build after that.
  t.pump();
  EXPECT_TRUE(node->hasPrimaryFocus());
  EXPECT_TRUE(t.props<EditableTextProps>(find::byKind("EditableText")).focused);
}

TEST(Tooltip, ShowsItsMessageAfterThePointerRestsForItsWait) {
  WidgetTester t;
  t.pumpWidget(InApp(Tooltip({.message = "Open in a new tab",
                              .waitDuration = std::chrono::milliseconds(600),
                              .child = Text("Jobs")})));
  t.hover(find::text("Jobs"));
  // 599 ms and then 1 ms put the checks on both sides of the 600 ms wait.
  t.pump(std::chrono::milliseconds(599));
  EXPECT_FALSE(t.exists(find::text("Open in a new tab")));
  t.pump(std::chrono::milliseconds(1));
  EXPECT_TRUE(t.exists(find::text("Open in a new tab")));
  t.hoverExit();
  EXPECT_FALSE(t.exists(find::text("Open in a new tab")));

  // A press hides it, though the pointer has not left: what the click opens is not covered by it.
  t.hover(find::text("Jobs"));
  t.pump(std::chrono::milliseconds(600));
  ASSERT_TRUE(t.exists(find::text("Open in a new tab")));
  t.tap(find::text("Jobs"));
  // Another full wait passes with the pointer still over the child, which shows that the press did
  // not merely restart the wait.
  t.pump(std::chrono::milliseconds(600));
  EXPECT_FALSE(t.exists(find::text("Open in a new tab")));
}

TEST(Transitions, FadeSlideAndScaleFollowTheirAnimation) {
  WidgetTester t;
  // One controller drives the fade and the scale directly and the slide through a curve, so a
  // single forward() moves all three.
  auto c = std::make_shared<AnimationController>(
      AnimationControllerOptions{.duration = std::chrono::milliseconds(400)});
  auto eased = std::make_shared<CurvedAnimation>(c, Curves::easeInOut);
  t.pumpWidget(InApp(FadeTransition(
      {.opacity = c,
       .child =
           SlideTransition({.progress = eased,
                            .position = {{0, 0.2}, {0, 0}},
                            .child = ScaleTransition({.scale = c, .child = Text("card")})})})));
  (void)c->forward();
  // Half of the 400 ms gives 0.5. The ease-in-out curve is symmetric and also gives 0.5 there, so
  // the slide from 0.2 to 0 stands at 0.1.
  t.pump(std::chrono::milliseconds(200));
  EXPECT_DOUBLE_EQ(t.props<OpacityProps>(find::byKind("Opacity")).opacity, 0.5);
  // The slide encloses the scale, so the first Transform found is the slide's and the last is the
  // scale's.
  EXPECT_NEAR(t.props<TransformProps>(find::byKind("Transform").first()).fractionalTranslate.dy,
              0.1, 1e-9);
  EXPECT_DOUBLE_EQ(t.props<TransformProps>(find::byKind("Transform").last()).scale, 0.5);
  t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(t.props<OpacityProps>(find::byKind("Opacity")).opacity, 1.0);
}

TEST(Segments, ExactlyOneStaysSelectedUnlessEmptyIsAllowed) {
  struct Case {
    bool emptyAllowed;
  };
  for (Case c : {Case{false}, Case{true}}) {
    WidgetTester t;
    std::vector<std::string> selected{"view"};
    std::vector<std::vector<std::string>> reports;
    // Refilled on each build, so that the selection callback can change `selected` and rebuild the
    // button with it. `selected` lives outside the builder, otherwise a rebuild would reset it to
    // "view".
    StateSetter set;
    t.pumpWidget(InApp(StatefulBuilder({.builder = [&](BuildContext&, const StateSetter& s) {
      set = s;
      return SegmentedButton({.segments = {{"none", "—"}, {"view", "View"}, {"edit", "Edit"}},
                              .selected = selected,
                              .emptySelectionAllowed = c.emptyAllowed,
                              .onSelectionChanged = [&](std::vector<std::string> next) {
                                reports.push_back(next);
                                set([&] { selected = next; });
                              }});
    }})));
    t.tap(find::text("Edit"));
    EXPECT_EQ(selected, std::vector<std::string>{"edit"});
    // A tap on the selected segment clears it if empty is allowed, which makes a second report.
    // Otherwise nothing changes and nothing is reported, so the count stays at one.
    t.tap(find::text("Edit"));
    EXPECT_EQ(selected,
              c.emptyAllowed ? std::vector<std::string>{} : std::vector<std::string>{"edit"});
    EXPECT_EQ(reports.size(), c.emptyAllowed ? 2u : 1u);
  }
}

TEST(Segments, EachSegmentHasItsOwnTooltip) {
  WidgetTester t;
  t.pumpWidget(InApp(SegmentedButton({.segments = {{.value = "buy", .label = "Buy",
                                                    .tooltip = "Purchase from a supplier"},
                                                   {.value = "make", .label = "Make",
                                                    .tooltip = "Fabricate / assemble with a BOM"},
                                                   {.value = "none", .label = "None"}},
                                      .selected = {"buy"},
                                      .onSelectionChanged = [](auto) {}})));
  EXPECT_EQ(t.count(find::byKind("Tooltip")), 2u) << "none for a segment without one";
  t.hover(find::text("Make"));
  // One millisecond is enough here: unlike the tooltip test above, no wait is set on these
  // segments.
  t.pump(std::chrono::milliseconds(1));
  EXPECT_TRUE(t.exists(find::text("Fabricate / assemble with a BOM")));
  EXPECT_FALSE(t.exists(find::text("Purchase from a supplier")));
  // The pointer goes straight from one segment to the next without a hoverExit, so entering the
  // second must also end the first one's tooltip.
  t.hover(find::text("Buy"));
  t.pump(std::chrono::milliseconds(1));
  EXPECT_TRUE(t.exists(find::text("Purchase from a supplier")));
  EXPECT_FALSE(t.exists(find::text("Fabricate / assemble with a BOM")));
  t.hoverExit();
  t.pump(std::chrono::milliseconds(1));
  EXPECT_FALSE(t.exists(find::text("Purchase from a supplier")));
}

// Draws from corner to corner, so the recorded line shows which size the painter was given.
class Signature : public CustomPainter {
 public:
  void paint(Canvas& c, Size size) override {
    c.drawLine({0, 0}, {size.width, size.height}, {.color = Colors::black, .strokeWidth = 2});
  }
};

TEST(CustomPaint, APainterDrawsOnTheCanvasItIsGiven) {
  WidgetTester t;
  t.pumpWidget(InApp(CustomPaint({.painter = std::make_shared<Signature>(), .size = {300, 120}})));
  const auto& p = t.props<CustomPaintProps>(find::byKind("CustomPaint"));
  RecordingCanvas canvas;
  // The painter is called directly with the size held in the widget's properties. The recording
  // canvas turns the call into text, so no pixels have to be compared.
  p.painter->paint(canvas, p.size);
  EXPECT_EQ(canvas.ops, std::vector<std::string>{"line 0,0 300,120 #ff000000"});
}

TEST(Builders, StreamBuilderShowsEachEventAndTheEnd) {
  base::StreamController<int> events;
  WidgetTester t;
  t.pumpWidget(
      InApp(StreamBuilder<int>({.stream = events.stream(),
                                .initialData = 0,
                                .builder = [](BuildContext&, const AsyncSnapshot<int>& s) {
                                  std::string state =
                                      s.connectionState == ConnectionState::done ? "done" : "live";
                                  // The -1 would show if a snapshot came without data. "done 3"
                                  // below therefore proves that closing the stream keeps the last
                                  // event's value.
                                  return Text(state + " " + std::to_string(s.data.value_or(-1)));
                                }})));
  // Nothing has been added to the stream yet, so the 0 is the initial data.
  EXPECT_TRUE(t.exists(find::text("live 0")));
  events.add(3);
  t.pump();
  EXPECT_TRUE(t.exists(find::text("live 3")));
  events.close();
  t.pump();
  EXPECT_TRUE(t.exists(find::text("done 3")));
}

}  // namespace
}  // namespace ui
