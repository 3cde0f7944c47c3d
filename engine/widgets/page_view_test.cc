// Page views moved by drags and by their controller, pages kept alive across tab switches, tab
// views that swipe, and scrolling a widget into view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/core/binding.h"
#include "engine/core/builders.h"
#include "engine/core/default_tab_controller.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/in_app.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"
#include "engine/widgets/page_view.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/tabs.h"

namespace ui {
namespace {

using std::chrono::milliseconds;

// The window's width and the length of one horizontal page, so 0.6 of a page is a drag of 360.
constexpr double kWidth = 600;

// A page with a count that lives in its state: a fresh state shows 0 again.
class Counter : public StatefulWidget {
 public:
  explicit Counter(std::string name) : name(std::move(name)) {}
  std::string name;
  std::shared_ptr<StateBase> createState() const override;
};
class CounterState : public State<Counter> {
 public:
  // The count is part of the label, so a tap has to look for the current text ("alpha 0", then
  // "alpha 1"), and the label found later tells whether the state survived.
  Widget build(BuildContext&) override {
    return Center(TextButton({.onPressed = [this] { setState([this] { ++count; }); },
                              .child = Text(widget().name + " " + std::to_string(count))}));
  }
  int count = 0;
};
std::shared_ptr<StateBase> Counter::createState() const {
  return std::make_shared<CounterState>();
}

Widget CounterPage(const std::string& name, bool kept) {
  Widget page = make<Counter>(name);
  return kept ? KeepAlive({.child = page}) : page;
}

// The left edge of the page showing text, in window coordinates.
std::optional<double> leftOf(WidgetTester& t, const std::string& text) {
  auto found = find::ancestor(find::text(text), find::byKind("Offstage"));
  // An absent page gives nullopt, which equals no number, so comparing the result with 0.0 fails
  // for a page that isn't built.
  if (!t.exists(found)) return std::nullopt;
  auto r = laidOutRect(t.findOne(found.last()));
  return r ? std::optional(r->left) : std::nullopt;
}

std::vector<Widget> TextPages(int n) {
  std::vector<Widget> pages;
  for (int i = 0; i < n; ++i) pages.push_back(Text("page " + std::to_string(i)));
  return pages;
}

TEST(PageView, ADragPastHalfAPageTurnsItAndLessSpringsBack) {
  struct Case {
    int from;
    double dragBy;  // in pages, positive towards the next page
    int settlesOn;
  };
  // The outcome is the start plus the drag, clamped to 0..2 and then rounded: 1 - 0.6 = 0.4
  // settles on 0, while 2 + 0.9 and 1 + 1.7 are both held at 2.
  for (Case c : {Case{0, 0.6, 1}, Case{0, 0.4, 0}, Case{1, -0.6, 0}, Case{1, -0.3, 1},
                 Case{2, 0.9, 2}, Case{0, -0.8, 0}, Case{1, 1.7, 2}}) {
    SCOPED_TRACE("from " + std::to_string(c.from) + " by " + std::to_string(c.dragBy));
    WidgetTester t({.size = {kWidth, 400}});
    auto controller = PageController::create(c.from);
    std::vector<int> changes;
    t.pumpWidget(InApp(PageView({.controller = controller,
                                 .onPageChanged = [&](int p) { changes.push_back(p); },
                                 .children = TextPages(3)})));
    const std::string shown = "page " + std::to_string(c.from);
    EXPECT_EQ(leftOf(t, shown), 0.0);
    // The sign flips because the pointer moves left to bring in the next page: 0.6 becomes -360.
    t.drag(find::text(shown), {-c.dragBy * kWidth, 0});
    // Under the pointer until it lets go, within the pages there are.
    double held = std::clamp(c.from + c.dragBy, 0.0, 2.0);
    // Read before any pump. The release has already started the run to a whole page, but that run
    // begins at the held page and no frame has moved it yet.
    EXPECT_NEAR(controller->rawPage(), held, 1e-9);
    t.pumpAndSettle();
    EXPECT_EQ(*controller->page(), c.settlesOn);
    EXPECT_EQ(leftOf(t, "page " + std::to_string(c.settlesOn)), 0.0);
    // At rest on a whole page the view builds that page alone, so the others must be gone from the
    // tree and not merely out of sight.
    for (int other = 0; other < 3; ++other)
      if (other != c.settlesOn)
        EXPECT_FALSE(t.exists(find::text("page " + std::to_string(other)))) << other;
    // Reported once per page passed through the middle, ending on the page it settled on.
    if (c.settlesOn != c.from) {
      ASSERT_FALSE(changes.empty());
      EXPECT_EQ(changes.back(), c.settlesOn);
    } else {
      // A drag that ends where it began may still report pages on the way, as long as none of them
      // is the one two away in the drag's direction.
      for (int p : changes) EXPECT_NE(p, c.from + (c.dragBy > 0 ? 2 : -2));
    }
  }
}

TEST(PageView, TheControllerJumpsAndAnimatesOnTheClock) {
  WidgetTester t({.size = {kWidth, 400}});
  auto controller = PageController::create();
  // The controller does hold page 0 already, but page() answers nothing until a view has attached.
  EXPECT_FALSE(controller->page()) << "no page before a view shows it";
  std::vector<int> changes;
  t.pumpWidget(InApp(PageView({.controller = controller,
                               .onPageChanged = [&](int p) { changes.push_back(p); },
                               .children = TextPages(4)})));
  EXPECT_EQ(controller->page(), 0.0);

  auto done = controller->animateToPage(2, milliseconds(400), Curves::linear);
  t.pump(milliseconds(100));
  // 100 of 400 ms is a quarter of the way from 0 to 2, so page 0.5: page 0 has its left edge at
  // -300 and page 1 at 300.
  EXPECT_NEAR(*controller->page(), 0.5, 1e-6);
  EXPECT_NEAR(*leftOf(t, "page 0"), -kWidth / 2, 1e-3);
  EXPECT_NEAR(*leftOf(t, "page 1"), kWidth / 2, 1e-3);
  EXPECT_FALSE(done.isReady());
  t.pump(milliseconds(300));
  EXPECT_TRUE(done.isReady());
  EXPECT_EQ(controller->page(), 2.0);
  EXPECT_EQ(leftOf(t, "page 2"), 0.0);
  // Page 1 is reported at the first pump already, because 0.5 rounds up to 1; page 2 follows at
  // the end of the run.
  EXPECT_EQ(changes, (std::vector<int>{1, 2}));

  // Past the last page it stops on the last; a jump moves at once.
  (void)controller->animateToPage(9, milliseconds(200));
  t.pumpAndSettle();
  // The target 9 was clamped to 3 when the run started, so the run ends there and its curve covers
  // just the one page from 2 to 3.
  EXPECT_EQ(controller->page(), 3.0);
  controller->jumpToPage(0);
  t.pump();
  EXPECT_EQ(leftOf(t, "page 0"), 0.0);
  EXPECT_FALSE(t.exists(find::text("page 3")));
  // The jump from 3 to 0 adds a single report; pages 2 and 1 were never nearest the middle.
  EXPECT_EQ(changes, (std::vector<int>{1, 2, 3, 0}));

  // A drag takes over from a run.
  auto interrupted = controller->animateToPage(3, milliseconds(400));
  t.pump(milliseconds(100));
  t.drag(find::byKind("PageView"), {-40, 0});
  // The start of the drag stops the run, and stopping it completes its future although page 3 was
  // not reached.
  EXPECT_TRUE(interrupted.isReady());
  t.pumpAndSettle();
  // Where the view settles depends on how far the run had come, so this checks just that it is a
  // whole page.
  EXPECT_EQ(*controller->page(), std::lround(*controller->page()));
}

// A page that is a vertical list: drags along the list scroll it, drags across it turn the page.
TEST(PageView, DragsGoToTheListOrThePagesByTheirDirection) {
  struct Case {
    Offset drag;
    int page;
    double listOffset;
  };
  // The larger component decides who gets the drag, and the other one is dropped: {-30, -150}
  // scrolls the list by 150 and leaves the page at 0. {-300, 40} is exactly half a page, and 0.5
  // rounds up to page 1.
  for (Case c : {Case{{-400, 0}, 1, 0}, Case{{0, -120}, 0, 120}, Case{{-30, -150}, 0, 150},
                 Case{{-300, 40}, 1, 0}}) {
    SCOPED_TRACE(std::to_string(c.drag.dx) + "," + std::to_string(c.drag.dy));
    WidgetTester t({.size = {kWidth, 400}});
    auto pages = PageController::create();
    // Held by the test, so the offset can still be read in the cases where the list's page has
    // left the view.
    auto list = ScrollController::create();
    t.pumpWidget(InApp(PageView(
        {.controller = pages,
         .children = {ListViewBuilder({.controller = list,
                                       .itemCount = 100,
                                       .itemBuilder =
                                           [](BuildContext&, int i) {
                                             return SizedBox(
                                                 {.height = 50,
                                                  .child = Text("row " + std::to_string(i))});
                                           }}),
                      Text("next page")}})));
    t.drag(find::text("row 2"), c.drag);
    t.pumpAndSettle();
    EXPECT_EQ(*pages->page(), c.page);
    EXPECT_NEAR(list->offset(), c.listOffset, 1e-9);
  }
}

TEST(PageView, PagesOutOfViewKeepTheirStateOnlyWhenKeptAlive) {
  struct Case {
    std::optional<bool> keepAlive;  // none: not wrapped in KeepAlive
    int countAfterReturn;
  };
  // A KeepAlive that is switched off must act like no wrapper at all: the page is dropped and
  // comes back counting from 0.
  for (Case c : {Case{true, 2}, Case{std::nullopt, 0}, Case{false, 0}}) {
    SCOPED_TRACE(c.keepAlive ? (*c.keepAlive ? "kept" : "KeepAlive off") : "plain");
    WidgetTester t({.size = {kWidth, 400}});
    auto controller = PageController::create();
    Widget first = make<Counter>("first");
    if (c.keepAlive) first = KeepAlive({.keepAlive = *c.keepAlive, .child = first});
    t.pumpWidget(InApp(
        PageView({.controller = controller, .children = {first, Text("second"), Text("third")}})));
    t.tap(find::text("first 0"));
    // The first tap changed the label, so the second one looks for "first 1"; the count is then 2.
    t.tap(find::text("first 1"));
    controller->jumpToPage(2);
    t.pump();
    EXPECT_FALSE(t.exists(find::textContaining("first"))) << "out of view";
    // A plain finder skips what is offstage. Including it tells a kept page, still built but
    // hidden, from a dropped one.
    EXPECT_EQ(t.exists(find::textContaining("first").includingOffstage()),
              c.keepAlive.value_or(false));
    controller->jumpToPage(0);
    t.pump();
    EXPECT_TRUE(t.exists(find::text("first " + std::to_string(c.countAfterReturn))));
  }
}

// Pages stacked vertically and moved only by code: a drag leaves them, a change slides up.
TEST(PageView, AVerticalViewWithoutDragsMovesOnlyByCode) {
  WidgetTester t({.size = {kWidth, 400}});
  auto controller = PageController::create();
  t.pumpWidget(InApp(PageView({.scrollDirection = Axis::vertical,
                               .controller = controller,
                               .dragEnabled = false,
                               .children = TextPages(3)})));
  // Taken from layout instead of the window's 400, so the distances below hold whatever room the
  // app around the view takes.
  const double height = controller->viewportExtent();
  ASSERT_GT(height, 0);
  // One drag along the view's axis and one across it; with drags off neither may move the page.
  for (Offset drag : {Offset{0, -300}, Offset{-400, 0}}) {
    t.drag(find::text("page 0"), drag);
    t.pumpAndSettle();
    EXPECT_EQ(controller->page(), 0.0);
  }
  auto top = [&](const std::string& text) {
    // Dereferenced without a check, so the page asked for must be built and laid out at that
    // moment.
    return laidOutRect(t.findOne(find::ancestor(find::text(text), find::byKind("Offstage")).last()))
        ->top;
  };
  const double start = top("page 0");
  (void)controller->animateToPage(1, milliseconds(500), Curves::linear);
  t.pump(milliseconds(250));
  // 250 of 500 ms on a linear curve is page 0.5: page 0 has moved up by half the height, and page
  // 1 is still half a height short of its place.
  EXPECT_NEAR(top("page 0"), start - height / 2, 1e-6);
  EXPECT_NEAR(top("page 1"), start + height / 2, 1e-6);
  t.pumpAndSettle();
  EXPECT_EQ(top("page 1"), start);
}

// A tab bar over a tab view of three counters, the first two kept alive.
class TabsScreen : public StatefulWidget {
 public:
  std::shared_ptr<StateBase> createState() const override;
};
class TabsScreenState : public State<TabsScreen> {
 public:
  void initState() override {
    // Made once here and not in build, so a rebuild of the screen keeps the selected tab.
    tabs = std::make_shared<TabController>(TabController::Options{.length = 3, .vsync = this});
  }
  Widget build(BuildContext&) override {
    return Column(
        {.children = {
             TabBar({.controller = tabs,
                     .tabs = {{.text = "Alpha"}, {.text = "Beta"}, {.text = "Gamma"}}}),
             Expanded({.child = TabBarView(
                           {.controller = tabs,
                            .children = {CounterPage("alpha", true), CounterPage("beta", true),
                                         CounterPage("gamma", false)}})})}});
  }
  std::shared_ptr<TabController> tabs;
};
std::shared_ptr<StateBase> TabsScreen::createState() const {
  return std::make_shared<TabsScreenState>();
}

TEST(TabBarView, KeptPagesKeepTheirStateAcrossTabSwitches) {
  WidgetTester t({.size = {kWidth, 400}});
  t.pumpWidget(InApp(make<TabsScreen>()));
  // The controller is taken from the screen's state, so the test can read the same index that the
  // bar and the pages share.
  auto tabs = t.state<TabsScreenState>(find::byType<TabsScreen>()).tabs;
  t.tap(find::text("alpha 0"));
  t.tap(find::text("Beta"));
  t.pumpAndSettle();
  t.tap(find::text("beta 0"));
  t.tap(find::text("beta 1"));
  t.tap(find::text("Gamma"));
  t.pumpAndSettle();
  // Brings gamma to 1, so the "gamma 0" expected below can come only from a fresh state.
  t.tap(find::text("gamma 0"));
  EXPECT_EQ(tabs->index(), 2);

  struct Step {
    std::string tab, shows;
  };
  // Alpha was tapped once and beta twice, and both counts must outlast the switches; gamma isn't
  // kept and starts over. Alpha comes twice to show that a second trip away loses nothing either.
  for (Step s : {Step{"Alpha", "alpha 1"}, Step{"Beta", "beta 2"}, Step{"Gamma", "gamma 0"},
                 Step{"Alpha", "alpha 1"}}) {
    t.tap(find::text(s.tab));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(find::text(s.shows))) << s.tab;
  }
  EXPECT_TRUE(t.takeErrors().empty());
}

TEST(TabBarView, ASwipeMovesTheIndicatorAndSelectsTheTabItSettlesOn) {
  WidgetTester t({.size = {kWidth, 400}});
  t.pumpWidget(InApp(make<TabsScreen>()));
  auto tabs = t.state<TabsScreenState>(find::byType<TabsScreen>()).tabs;
  // Looks the properties up anew at each call, since a rebuild of the bar brings new ones.
  auto indicator = [&] { return t.props<TabBarPrimitiveProps>(find::byKind("TabBar")); };

  // Held halfway between the first two tabs, the indicator sits halfway too.
  const auto page = find::byKind("PageView");
  // Sent by hand instead of with t.drag, so the state can be checked while the pointer is still
  // down. From 300 to 0 is 300 of 600, half a page.
  t.sendPointer(page, {.type = PointerEventType::down, .position = {300, 200}});
  t.sendPointer(page, {.type = PointerEventType::move, .position = {150, 200}});
  t.sendPointer(page, {.type = PointerEventType::move, .position = {0, 200}});
  t.pump();
  EXPECT_NEAR(indicator().animationValue, 0.5, 1e-9);
  // The indicator follows the finger, but the selected tab stays until the pages settle.
  EXPECT_EQ(tabs->index(), 0);
  // Now 360 of 600, page 0.6, so letting go settles on the second tab.
  t.sendPointer(page, {.type = PointerEventType::move, .position = {-60, 200}});
  t.sendPointer(page, {.type = PointerEventType::up, .position = {-60, 200}});
  t.pumpAndSettle();
  EXPECT_EQ(tabs->index(), 1);
  EXPECT_EQ(indicator().index, 1);
  EXPECT_DOUBLE_EQ(indicator().animationValue, 1);
  EXPECT_TRUE(t.exists(find::text("beta 0")));

  // Less than half a page springs back to the same tab.
  t.drag(find::text("beta 0"), {-200, 0});
  t.pumpAndSettle();
  EXPECT_EQ(tabs->index(), 1);
  EXPECT_DOUBLE_EQ(indicator().animationValue, 1);

  // A tab chosen in code moves the pages along.
  tabs->animateTo(2);
  t.pumpAndSettle();
  EXPECT_EQ(leftOf(t, "gamma 0"), 0.0);
  EXPECT_TRUE(t.takeErrors().empty());
}

TEST(TabBarView, FollowsTheDefaultTabControllerAbove) {
  WidgetTester t({.size = {kWidth, 400}});
  t.pumpWidget(InApp(DefaultTabController(
      {.length = 2,
       .initialIndex = 1,
       .child = Builder({.builder = [](BuildContext& c) {
         return Column(
             {.children = {
                  TabBar({.controller = DefaultTabController::maybeOf(c),
                          .tabs = {{.text = "One"}, {.text = "Two"}}}),
                  Expanded({.child = TabBarView({.children = {Text("first"), Text("second")}})})}});
       }})})));
  // The initial index 1 must reach the pages too, so the second one shows before any tap.
  EXPECT_TRUE(t.exists(find::text("second")));
  t.tap(find::text("One"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("first")));
  EXPECT_FALSE(t.exists(find::text("second")));
}

// A row below the fold of a scroll view, asked for by its context.
TEST(Scrollable, EnsureVisibleBringsARowBelowTheFoldIntoView) {
  WidgetTester t({.size = {400, 300}});
  auto outer = ScrollController::create();
  GlobalKey target;
  std::vector<Widget> rows;
  for (int i = 0; i < 40; ++i)
    rows.push_back(SizedBox(
        {.height = 50,
         .child = Text("Row " + std::to_string(i), {.key = i == 30 ? Key(target) : Key()})}));
  t.pumpWidget(
      InApp(SingleChildScrollView({.controller = outer, .child = Column({.children = rows})})));
  // The column builds all 40 rows at once, so row 30 has a context although it lies 1500 down, far
  // below a view at most 300 high.
  auto& context = *target.currentContext();
  auto view = laidOutRect(t.findOne(find::byKind("ScrollView")));
  ASSERT_TRUE(view);
  EXPECT_GT(laidOutRect(t.findOne(find::text("Row 30")))->top, view->top + view->height);

  EXPECT_TRUE(Scrollable::ensureVisible(context));
  t.pump();
  auto row = laidOutRect(t.findOne(find::text("Row 30")));
  EXPECT_GE(row->top, view->top);
  EXPECT_LE(row->top + row->height, view->top + view->height + 1e-9);
  // Coming from above, the row stops as soon as its bottom edge meets the view's; any further
  // scroll would be more than needed.
  EXPECT_DOUBLE_EQ(row->top + row->height, view->top + view->height) << "the least scroll";

  EXPECT_FALSE(Scrollable::ensureVisible(context)) << "already in view";
  // The content is 2000 high, so at its end the view starts at 1700 or later and row 30, which
  // ends at 1550, lies above it.
  outer->jumpTo(outer->maxScrollExtent());
  t.pump();
  EXPECT_TRUE(Scrollable::ensureVisible(context));
  t.pump();
  EXPECT_DOUBLE_EQ(laidOutRect(t.findOne(find::text("Row 30")))->top, view->top)
      << "above the view, it comes in at the top";
}

// All its rows built at once, a short list of rows taller than its estimate scrolls as far as
// they reach, also after what holds it builds again (the estimate must not come back).
TEST(Scrollable, AShortListOfTallRowsScrollsToItsEndAfterItsParentRebuilds) {
  WidgetTester t({.size = {kWidth, 400}});
  StateSetter rebuild;
  int builds = 0;
  t.pumpWidget(InApp(StatefulBuilder({.builder = [&](BuildContext&, const StateSetter& set) {
    rebuild = set;
    ++builds;
    std::vector<Widget> rows;
    for (int i = 0; i < 6; ++i)
      rows.push_back(SizedBox({.height = 150, .child = Text("row " + std::to_string(i))}));
    return ListView({.children = std::move(rows)});
  }})));
  rebuild([] {});
  t.pump();
  // Makes sure the list was really built a second time before it is scrolled; without that the
  // test would prove nothing about rebuilding.
  ASSERT_EQ(builds, 2);
  const Rect view = *laidOutRect(t.findOne(find::byKind("ListView")));
  // A point just inside the view's corner, for the layout to find the list under it.
  const Offset at{view.left + 20, view.top + 20};
  auto* layout = EngineLayout::of(t.binding());
  // Stops when scrollBy returns false. The limit of 20 steps allows 2000 in all, more than the 900
  // the rows take, so it cuts nothing short and still ends a loop that would go on. Pumping in
  // between lets each step work on a fresh layout.
  for (int i = 0; i < 20 && layout->scrollBy(at, {0, 100}); ++i) t.pump();
  const Rect last = *laidOutRect(t.findOne(find::text("row 5")));
  // The row's full height of 150 is added to the top of its text, as the text alone need not reach
  // the row's lower edge.
  EXPECT_NEAR(last.top + 150, view.top + view.height, 0.5) << "the last row ends the view";
}

}  // namespace
}  // namespace ui
