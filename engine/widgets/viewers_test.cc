// The zoom-and-pan viewer (wheel, pinch and drag within its bounds), a sideways row inside a
// vertical scroll view (wheel and drag each move the one along their direction), and the named tab
// strip that keeps the selected tab by name when its list of tabs changes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/change_notifier.h"
#include "engine/core/binding.h"
#include "engine/core/builders.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/named_tabs.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/zoom_pan.h"

namespace ui {
namespace {

constexpr Size kView{400, 300};

class ZoomPanViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t_.pumpWidget(App({.home = Center(SizedBox(
                           {.width = kView.width,
                            .height = kView.height,
                            .child = ZoomPanViewer({.key = ValueKey("viewer"),
                                                    .maxScale = 4,
                                                    .child = Container({.color = Colors::black})})}))}));
    auto r = laidOutRect(t_.findOne(find::byKey(ValueKey("viewer"))));
    ASSERT_TRUE(r);
    origin_ = {r->left, r->top};
  }
  const TransformProps& shown() { return t_.props<TransformProps>(find::byKind("Transform")); }
  Offset at(double x, double y) const { return {origin_.dx + x, origin_.dy + y}; }
  void wheel(Offset where, double dy) {
    t_.sendPointer(find::byKey(ValueKey("viewer")),
                   {.type = PointerEventType::scroll, .position = where, .delta = {0, dy}});
  }
  void pointer(PointerEventType type, int id, Offset where,
               PointerDeviceKind kind = PointerDeviceKind::touch) {
    t_.sendPointer(find::byKey(ValueKey("viewer")),
                   {.type = type, .position = where, .kind = kind, .pointer = id});
  }
  // Where the child's point that showed at `view` (view coordinates) shows now.
  Offset whereNow(const ZoomPanTransform& before, Offset view) {
    const Offset c{kView.width / 2, kView.height / 2};
    const Offset local{c.dx + (view.dx - c.dx - before.translate.dx) / before.scale,
                       c.dy + (view.dy - c.dy - before.translate.dy) / before.scale};
    return ZoomPanTransform{shown().scale, shown().translate}.toView(local, kView);
  }

  WidgetTester t_{{.size = {800, 600}}};
  Offset origin_;
};

TEST_F(ZoomPanViewerTest, StartsFittedAndTheWheelZoomsAboutThePointerWithinBounds) {
  EXPECT_EQ(shown().scale, 1);
  EXPECT_EQ(shown().translate, (Offset{0, 0}));

  // Zooming out of the fitted view does nothing.
  wheel(at(200, 150), 3);
  EXPECT_EQ(shown().scale, 1);

  ZoomPanTransform before{shown().scale, shown().translate};
  wheel(at(100, 80), -1);
  EXPECT_NEAR(shown().scale, 1.2, 1e-9);
  Offset still = whereNow(before, {100, 80});
  EXPECT_NEAR(still.dx, 100, 1e-6);
  EXPECT_NEAR(still.dy, 80, 1e-6);

  for (int i = 0; i < 20; ++i) wheel(at(390, 290), -1);
  EXPECT_DOUBLE_EQ(shown().scale, 4);
  // Never past an edge: the child still covers the whole view.
  EXPECT_LE(std::abs(shown().translate.dx), 3 * kView.width / 2 + 1e-9);
  EXPECT_LE(std::abs(shown().translate.dy), 3 * kView.height / 2 + 1e-9);

  for (int i = 0; i < 40; ++i) wheel(at(10, 10), 1);
  EXPECT_DOUBLE_EQ(shown().scale, 1);
  EXPECT_EQ(shown().translate, (Offset{0, 0}));
}

TEST_F(ZoomPanViewerTest, ADragPansOnlyWhileZoomedInAndStopsAtTheEdges) {
  pointer(PointerEventType::down, 1, at(200, 150), PointerDeviceKind::mouse);
  pointer(PointerEventType::move, 1, at(260, 190), PointerDeviceKind::mouse);
  pointer(PointerEventType::up, 1, at(260, 190), PointerDeviceKind::mouse);
  EXPECT_EQ(shown().translate, (Offset{0, 0}));

  wheel(at(200, 150), -std::log(2) / std::log(1.2));  // twice the size, about the centre
  ASSERT_NEAR(shown().scale, 2, 1e-9);
  EXPECT_NEAR(shown().translate.dx, 0, 1e-9);
  pointer(PointerEventType::down, 1, at(200, 150), PointerDeviceKind::mouse);
  pointer(PointerEventType::move, 1, at(230, 140), PointerDeviceKind::mouse);
  EXPECT_NEAR(shown().translate.dx, 30, 1e-9);
  EXPECT_NEAR(shown().translate.dy, -10, 1e-9);
  pointer(PointerEventType::move, 1, at(1200, -900), PointerDeviceKind::mouse);
  pointer(PointerEventType::up, 1, at(1200, -900), PointerDeviceKind::mouse);
  EXPECT_NEAR(shown().translate.dx, kView.width / 2, 1e-9);
  EXPECT_NEAR(shown().translate.dy, -kView.height / 2, 1e-9);
}

TEST_F(ZoomPanViewerTest, TwoFingersSpreadingApartZoomAboutTheirMiddle) {
  pointer(PointerEventType::down, 1, at(150, 150));
  pointer(PointerEventType::down, 2, at(250, 150));
  pointer(PointerEventType::move, 1, at(100, 150));
  pointer(PointerEventType::move, 2, at(300, 150));
  EXPECT_NEAR(shown().scale, 2, 1e-9);  // 100 apart, then 150, then 200
  // Each finger kept its point of the picture: the one at 150 under the finger now at 100.
  EXPECT_NEAR(shown().translate.dx, 0, 1e-6);
  pointer(PointerEventType::move, 2, at(2000, 150));
  EXPECT_DOUBLE_EQ(shown().scale, 4);
  pointer(PointerEventType::up, 1, at(100, 150));
  pointer(PointerEventType::up, 2, at(2000, 150));
  // Pinching back in stops at the fitted size.
  pointer(PointerEventType::down, 3, at(0, 150));
  pointer(PointerEventType::down, 4, at(400, 150));
  pointer(PointerEventType::move, 4, at(1, 150));
  EXPECT_DOUBLE_EQ(shown().scale, 1);
  EXPECT_EQ(shown().translate, (Offset{0, 0}));
}

// The tab list lives in a notifier, so a change rebuilds the same NamedTabs in place.
using Names = base::ValueNotifier<std::vector<std::string>>;
Widget tabs(std::shared_ptr<Names> names, std::vector<std::string>* selected) {
  return App({.home = ListenableBuilder(
                  {.listenable = names,
                   .builder = [names, selected](BuildContext&, const Widget&) {
                     std::vector<NamedTab> list;
                     for (const auto& n : names->value())
                       list.push_back({.name = n,
                                       .tab = {.text = n + " tab"},
                                       .page = Center(Text("page " + n))});
                     return NamedTabs({.tabs = std::move(list),
                                       .onSelected = [selected](const std::string& name) {
                                         selected->push_back(name);
                                       }});
                   }})});
}

int selectedIndex(WidgetTester& t) {
  return t.props<TabBarPrimitiveProps>(find::byKind("TabBar")).index;
}

// A gutter and a sideways row of ten 100-wide columns, all 1000 high, in a vertical view of
// 400 × 300; below the row a short vertical view whose content fits.
struct TwoWayScrollFixture {
  TwoWayScrollFixture() {
    std::vector<Widget> columns;
    for (int i = 0; i < 10; ++i)
      columns.push_back(
          SizedBox({.width = 100, .height = 1000, .child = Text("col " + std::to_string(i))}));
    t.pumpWidget(App(
        {.home = SingleChildScrollView(
             {.controller = down,
              .child = Column(
                  {.children = {
                       Row({.crossAxisAlignment = CrossAxisAlignment::start,
                            .children =
                                {SizedBox({.width = 48, .height = 1000, .child = Text("gutter")}),
                                 Expanded(
                                     {.child = SingleChildScrollView(
                                          {.scrollDirection = Axis::horizontal,
                                           .controller = across,
                                           .child = Row({.children = std::move(columns)})})})}}),
                       SizedBox({.height = 100,
                                 .child = SingleChildScrollView(
                                     {.controller = fits,
                                      .child = SizedBox({.height = 40, .child = Text("short")})})}),
                   }})})}));
  }
  WidgetTester t{{.size = {400, 300}}};
  std::shared_ptr<ScrollController> down = ScrollController::create(),
                                    across = ScrollController::create(),
                                    fits = ScrollController::create();
};

TEST(TwoWayScroll, TheWheelAndADragEachMoveTheViewAlongTheirDirection) {
  struct Case {
    const char* name;
    bool wheel;  // else a drag by the negative of the delta
    Offset delta;
    double down, across;
  };
  const Case cases[] = {
      {"wheel down", true, {0, 100}, 100, 0},
      {"wheel sideways (Shift, or a touchpad)", true, {120, 0}, 0, 120},
      {"wheel sideways past the end", true, {5000, 0}, 0, 648},
      {"drag up", false, {0, 90}, 90, 0},
      {"drag left", false, {150, 0}, 0, 150},
      {"drag right at the start", false, {-150, 0}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TwoWayScrollFixture f;
    const Rect col = *laidOutRect(f.t.findOne(find::text("col 1")));
    const Offset at{col.left + 20, 100};
    if (c.wheel) {
      EngineLayout::of(f.t.binding())->scrollBy(at, c.delta);
      f.t.pump();
    } else {
      f.t.drag(find::text("col 1"), {-c.delta.dx, -c.delta.dy});
    }
    EXPECT_NEAR(f.down->offset(), c.down, 0.5);
    EXPECT_NEAR(f.across->offset(), c.across, 0.5);
    EXPECT_NEAR(laidOutRect(f.t.findOne(find::text("col 1")))->left, col.left - c.across, 0.5)
        << "the columns show where the row is";
  }
}

TEST(TwoWayScroll, AViewWithNothingToScrollLeavesTheDragToTheOneAroundIt) {
  TwoWayScrollFixture f;
  f.down->jumpTo(800);
  f.t.pump();
  f.t.drag(find::text("short"), {0, 60});
  EXPECT_NEAR(f.down->offset(), 740, 0.5);
  EXPECT_EQ(f.fits->offset(), 0);
}

TEST(NamedTabs, AChangedListKeepsTheSelectedTabByNameElseTheFirst) {
  WidgetTester t({.size = {900, 500}});
  std::vector<std::string> selected;
  auto names = std::make_shared<Names>(std::vector<std::string>{"A", "B", "C", "D"});
  t.pumpWidget(tabs(names, &selected));
  EXPECT_FALSE(t.props<TabBarPrimitiveProps>(find::byKind("TabBar")).isScrollable);
  t.tap(find::text("C tab"));
  t.pumpAndSettle();
  EXPECT_EQ(selectedIndex(t), 2);
  EXPECT_EQ(selected, std::vector<std::string>{"C"});

  // Tabs arrive before and after it: still C, now the fourth of six, and the strip scrolls.
  names->setValue({"A", "X", "B", "C", "D", "E"});
  t.pumpAndSettle();
  EXPECT_EQ(selectedIndex(t), 3);
  EXPECT_TRUE(t.props<TabBarPrimitiveProps>(find::byKind("TabBar")).isScrollable);
  EXPECT_TRUE(t.exists(find::text("page C")));

  // A list changed and changed back keeps the tab too.
  names->setValue({"A", "X", "B", "C", "D", "E", "F"});
  names->setValue({"A", "X", "B", "C", "D", "E"});
  t.pump();
  EXPECT_EQ(selectedIndex(t), 3);

  // Its tab gone: the first.
  names->setValue({"A", "B", "D"});
  t.pumpAndSettle();
  EXPECT_EQ(selectedIndex(t), 0);
  EXPECT_TRUE(t.exists(find::text("page A")));
  t.tap(find::text("D tab"));
  t.pumpAndSettle();
  EXPECT_EQ(selected.back(), "D");
}

}  // namespace
}  // namespace ui
