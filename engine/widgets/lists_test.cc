// Lazy grids, reorderable lists, swipe to dismiss, long-press drag and drop, sticky headers.
#include <cairo.h>
#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/future.h"
#include "engine/core/binding.h"
#include "engine/core/builders.h"
#include "engine/layout/frame_layout.h"
#include "engine/layout/render_tree.h"
#include "engine/testing/finders.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/dismissible.h"
#include "engine/widgets/drag.h"
#include "engine/widgets/grid.h"
#include "engine/widgets/reorderable.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/sticky_headers.h"
#include "engine/widgets/text.h"

namespace ui {
namespace {

using namespace std::chrono_literals;

// Reads the place the last layout gave the element. It throws when there is none, so a test stops
// with the finder's description instead of comparing numbers from an empty rectangle.
Rect rectOf(WidgetTester& t, const Finder& f) {
  auto r = laidOutRect(t.findOne(f));
  if (!r) throw std::logic_error("not laid out: " + f.description);
  return *r;
}

Offset centreOf(const Rect& r) {
  return {r.left + r.width / 2, r.top + r.height / 2};
}

// Presses at `from`, optionally holds still for a long press, moves to `to` in steps, releases.
void pressAndDrag(WidgetTester& t, const Finder& f, Offset from, Offset to, bool hold,
                  bool release = true) {
  // All the events go to the element `f` finds, also after the pointer has left its bounds, so the
  // finder must still match while the drag is under way.
  t.sendPointer(f, {.type = PointerEventType::down, .position = from});
  // Time passes with the pointer down and still. The long-press tests need this to start a drag,
  // and they pass false to show what happens without it.
  if (hold) t.pump(600ms);
  // Six equal steps let a gesture see a gradual movement. From 0 to 120 the positions are 20, 40,
  // 60, 80, 100 and 120, so the sixth is `to` itself.
  for (int i = 1; i <= 6; ++i) {
    Offset p{from.dx + (to.dx - from.dx) * i / 6, from.dy + (to.dy - from.dy) * i / 6};
    t.sendPointer(f, {.type = PointerEventType::move, .position = p});
  }
  // With release false the pointer stays down, so a test can look at the state in mid-drag. It
  // then has to send the up event itself.
  if (release) t.sendPointer(f, {.type = PointerEventType::up, .position = to});
}

// ---- Grid ----

TEST(GridView, ColumnsAndTileSizesFollowTheDelegate) {
  struct Case {
    const char* name;
    SliverGridDelegate delegate;
    double width;
    int columns;
    double tileWidth, tileHeight;
  };
  // Worked out: (620 - 2 × 10) / 3 = 200. 800 / 150 is 5.33, so six columns are needed to stay
  // within 150, each 133.3 wide. With gaps of 20, three columns would be (800 - 40) / 3 = 253,
  // over the extent of 200, so there are four of (800 - 60) / 4 = 185. Without a ratio or a fixed
  // height the tiles are square.
  const Case cases[] = {
      {"a fixed count shares the width less the gaps",
       SliverGridDelegateWithFixedCrossAxisCount{.crossAxisCount = 3, .crossAxisSpacing = 10}, 620,
       3, 200, 200},
      {"the aspect ratio sets the height",
       SliverGridDelegateWithFixedCrossAxisCount{.crossAxisCount = 2, .childAspectRatio = 2}, 400,
       2, 200, 100},
      {"a fixed height wins over the ratio",
       SliverGridDelegateWithFixedCrossAxisCount{.crossAxisCount = 4, .mainAxisExtent = 72}, 400, 4,
       100, 72},
      {"as many columns as keep tiles within the extent",
       SliverGridDelegateWithMaxCrossAxisExtent{.maxCrossAxisExtent = 150}, 800, 6, 800.0 / 6,
       800.0 / 6},
      {"an exact fit takes no extra column",
       SliverGridDelegateWithMaxCrossAxisExtent{.maxCrossAxisExtent = 200}, 800, 4, 200, 200},
      {"gaps count against the extent",
       SliverGridDelegateWithMaxCrossAxisExtent{.maxCrossAxisExtent = 200, .crossAxisSpacing = 20},
       800, 4, 185, 185},
      {"narrower than one tile: one column",
       SliverGridDelegateWithMaxCrossAxisExtent{.maxCrossAxisExtent = 300}, 120, 1, 120, 120},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The geometry comes from the delegate and a width alone, so these cases need no widgets and
    // no frame.
    GridGeometry g = GridGeometry::of(c.delegate, c.width);
    EXPECT_EQ(g.columns, c.columns);
    EXPECT_NEAR(g.tileWidth, c.tileWidth, 0.01);
    EXPECT_NEAR(g.tileHeight, c.tileHeight, 0.01);
  }
}

// Tiles are built by index on demand, and each has a key such as "t5" by which the tests find its
// rectangle. The controller may be null when a test does not scroll.
Widget Tiles(std::shared_ptr<ScrollController> controller, SliverGridDelegate delegate, int count) {
  return GridViewBuilder({.controller = std::move(controller),
                          .gridDelegate = delegate,
                          .itemCount = count,
                          .itemBuilder = [](BuildContext&, int i) {
                            return Text("tile " + std::to_string(i),
                                        {.key = ValueKey("t" + std::to_string(i))});
                          }});
}

TEST(GridView, BuildsOnlyTheRowsInViewAndPlacesTilesInRowsOfColumns) {
  WidgetTester t({.size = {800, 600}});
  auto controller = ScrollController::create();
  t.pumpWidget(App({.home = Tiles(controller,
                                  SliverGridDelegateWithFixedCrossAxisCount{.crossAxisCount = 4,
                                                                            .mainAxisSpacing = 8,
                                                                            .crossAxisSpacing = 8,
                                                                            .mainAxisExtent = 100},
                                  10000)}));
  EXPECT_TRUE(t.exists(find::text("tile 0")));
  // A row and its gap take 108 px, so 600 px show six rows, or 24 tiles. The limit of 100 leaves
  // room for rows built outside the view but would catch a grid that builds them all.
  EXPECT_LT(t.count(find::textContaining("tile ")), 100) << "ten thousand tiles, a few rows built";
  Rect first = rectOf(t, find::byKey(ValueKey("t0")));
  // Index 5 in four columns is row 1, column 1, so one tile checks both directions. A tile is (800
  // - 24) / 4 = 194 wide, and 194 + 8 gives the 202 expected below.
  Rect sixth = rectOf(t, find::byKey(ValueKey("t5")));
  EXPECT_NEAR(sixth.left - first.left, 202, 0.01)
      << "second column: a tile (800 less three gaps, over four) and a gap along";
  EXPECT_NEAR(sixth.top - first.top, 108, 0.01) << "second row: a tile and a gap down";

  // The 2,500 rows are about 270,000 px high, so this offset lies far beyond the end. The grid has
  // to settle on its last row instead of showing empty space.
  controller->jumpTo(1e9);
  t.pump();
  t.pump();
  EXPECT_TRUE(t.exists(find::text("tile 9999"))) << "the last row once scrolled to the end";
  EXPECT_FALSE(t.exists(find::text("tile 0")));
}

TEST(GridView, AMaxExtentGridTakesItsColumnsFromItsOwnWidthNotTheWindows) {
  WidgetTester t({.size = {800, 600}});
  t.pumpWidget(App(
      {.home = Align({.alignment = Alignments::topLeft,
                      .child = SizedBox({.width = 400,
                                         .height = 600,
                                         .child = Tiles(nullptr,
                                                        SliverGridDelegateWithMaxCrossAxisExtent{
                                                            .maxCrossAxisExtent = 200},
                                                        20)})})}));
  t.pump();
  Rect second = rectOf(t, find::byKey(ValueKey("t1")));
  // The third tile tells the two widths apart: with the window's 800 there would be four columns,
  // and it would lie at 400 in the first row.
  Rect third = rectOf(t, find::byKey(ValueKey("t2")));
  EXPECT_NEAR(second.left, 200, 0.01) << "two columns of 200 in a 400 wide box";
  EXPECT_NEAR(third.left, 0, 0.01) << "the third tile starts the second row";
  EXPECT_NEAR(third.top, 200, 0.01);
}

// ---- Reorderable list ----

// A row that counts its own taps: its state shows whether it moved with its key.
class Counter : public StatefulWidget {
 public:
  // The name is also the key, by which a row is matched to its state after the order changes. The
  // base class is initialised first, so the key takes its copy before the name is moved from.
  Counter(std::string name) : StatefulWidget(ValueKey(name)), name(std::move(name)) {}
  std::string name;
  std::shared_ptr<StateBase> createState() const override;
};
class CounterState : public State<Counter> {
 public:
  // The drag handle and the tappable text lie side by side, so taps and drags do not compete. The
  // row is 50 high, which the expected positions in the tests below count on.
  Widget build(BuildContext&) override {
    const std::string& n = widget().name;
    return SizedBox(
        {.height = 50,
         .child = Row({.children = {
                           ReorderableDragStartListener(
                               {.index = index(),
                                .child = SizedBox(
                                    {.key = ValueKey("handle " + n), .width = 40, .height = 50})}),
                           GestureDetector({.onTap = [this] { setState([&] { ++taps_; }); },
                                            .child = Text(n + ": " + std::to_string(taps_))}),
                       }})});
  }
  int index() const;

 private:
  // Held in the state and not in the widget, so the count would fall back to 0 if a move created
  // the row anew.
  int taps_ = 0;
};
std::shared_ptr<StateBase> Counter::createState() const {
  return std::make_shared<CounterState>();
}

// Points at the running fixture's order, since a row's state has no other way to reach it. The
// fixture sets it before the first build and clears it in its destructor, so one fixture can exist
// at a time and no row may be built without one.
std::vector<std::string>* gOrder = nullptr;
// Looks the name up on each build, so a row's handle has its new index after a move. A name
// missing from the order would give the order's size, one past the last index.
int CounterState::index() const {
  auto it = std::find(gOrder->begin(), gOrder->end(), widget().name);
  return static_cast<int>(it - gOrder->begin());
}

// A page with a 100 px block above four reorderable rows, whose owner applies the moves as an app
// would. The tester is the last member: it is created after the data its callbacks use and
// destroyed before it.
struct ReorderFixture {
  ReorderFixture() : t({.size = {400, 600}}) {
    // Must come before pumpWidget, which builds the rows at once and so calls index().
    gOrder = &order;
    t.pumpWidget(App(
        {.home = StatefulBuilder({.builder = [this](BuildContext&, auto setState) -> Widget {
           // Kept so that onReorder can ask for a build. The change passed to setState is empty
           // because the order has already been altered by then.
           rebuild = [setState] { setState([] {}); };
           std::vector<Widget> rows;
           for (const auto& n : order) rows.push_back(make<Counter>(n));
           return SingleChildScrollView(
               {.child = Column({.children = {
                                     SizedBox({.height = 100, .child = Text("Above")}),
                                     ReorderableListView({.buildDefaultDragHandles = false,
                                                          .onReorder =
                                                              [this](int from, int to) {
                                                                moves.push_back({from, to});
                                                                // Copied before the erase, which would otherwise
                                                                // shift another name into this place or leave the
                                                                // reference past the end.
                                                                std::string moved = order[from];
                                                                order.erase(order.begin() + from);
                                                                // `to` counts places before the row is taken out, so
                                                                // a move down is one less afterwards. With {0, 3},
                                                                // removing A leaves B, C, D, and inserting at 2
                                                                // gives B, C, A, D. A move up, such as {3, 1}, needs
                                                                // no correction.
                                                                order.insert(
                                                                    order.begin() +
                                                                        (to > from ? to - 1 : to),
                                                                    moved);
                                                                rebuild();
                                                              },
                                                          .children = std::move(rows)}),
                                 }})});
         }})}));
  }
  ~ReorderFixture() { gOrder = nullptr; }
  Offset handle(const std::string& n) {
    return centreOf(rectOf(t, find::byKey(ValueKey("handle " + n))));
  }
  // The handle is as high as its row, so its top is the row's top.
  double topOf(const std::string& n) { return rectOf(t, find::byKey(ValueKey("handle " + n))).top; }

  std::vector<std::string> order{"A", "B", "C", "D"};
  std::vector<std::pair<int, int>> moves;
  std::function<void()> rebuild;
  WidgetTester t;
};

TEST(ReorderableListView, ADropReportsTheOldAndNewIndexesAndRowsKeepTheirState) {
  struct Case {
    const char* name;
    std::string row;
    double by;
    std::vector<std::pair<int, int>> moves;
    std::vector<std::string> order;
  };
  // The rows start at 100 and their middles lie at 125, 175, 225 and 275. A's middle moved by 110
  // reaches 235, past B and C but not D, hence {0, 3}. D's moved by -110 reaches 165, past C and B
  // but not A, hence {3, 1}. C's moved by 20 reaches 245, short of D's 275, so there is no report
  // at all.
  const Case cases[] = {
      {"down past two rows' middles", "A", 110, {{0, 3}}, {"B", "C", "A", "D"}},
      {"up past two rows' middles", "D", -110, {{3, 1}}, {"A", "D", "B", "C"}},
      {"to the end", "B", 500, {{1, 4}}, {"A", "C", "D", "B"}},
      {"not past a neighbour's middle", "C", 20, {}, {"A", "B", "C", "D"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReorderFixture f;
    // Two taps give the row a count that a newly created state would not have. The second looks
    // for ": 1", so it also proves that the first one landed.
    f.t.tap(find::text(c.row + ": 0"));
    f.t.tap(find::text(c.row + ": 1"));
    Offset h = f.handle(c.row);
    pressAndDrag(f.t, find::byKey(ValueKey("handle " + c.row)), h, {h.dx, h.dy + c.by}, false);
    // The move is reported once the drop animation has ended, so the order cannot be compared
    // before this.
    f.t.pumpAndSettle();
    EXPECT_EQ(f.moves, c.moves);
    EXPECT_EQ(f.order, c.order);
    EXPECT_TRUE(f.t.exists(find::text(c.row + ": 2"))) << "the moved row kept its taps";
    for (std::size_t i = 0; i < c.order.size(); ++i)
      EXPECT_NEAR(f.topOf(c.order[i]), 100 + 50.0 * i, 0.01)
          << c.order[i] << " laid out in its new place";
  }
}

TEST(ReorderableListView, TheDraggedRowLiftsAndFollowsThePointerWhileThePassedRowsEaseAside) {
  ReorderFixture f;
  Offset h = f.handle("A");
  // A's middle goes from 125 to 185, past B's 175 and short of C's 225. The pointer stays down so
  // that the lifted state can be examined.
  pressAndDrag(f.t, find::byKey(ValueKey("handle A")), h, {h.dx, h.dy + 60}, false, false);
  f.t.pump(50ms);
  // Read 50 ms into B's way from 150 to 100. It is compared further down, after the end positions
  // have been checked.
  double midway = f.topOf("B");
  f.t.pumpAndSettle();
  EXPECT_NEAR(f.topOf("A"), 160, 0.01) << "the lifted row is under the pointer";
  EXPECT_NEAR(f.topOf("B"), 100, 0.01) << "B moved up into A's place";
  EXPECT_NEAR(f.topOf("C"), 200, 0.01) << "C is not passed yet";
  EXPECT_LT(midway, 150);
  EXPECT_GT(midway, 100) << "B eases, it does not jump";
  // The lift appears as a decoration on a Container around the row. auto takes a copy of the
  // properties, so later frames do not change what is checked here.
  auto lifted = f.t.props<ContainerProps>(
      find::ancestor(find::text("A: 0"), find::byKind("Container")).first());
  ASSERT_TRUE(lifted.decoration.has_value());
  ASSERT_EQ(lifted.decoration->boxShadow.size(), 1u);
  EXPECT_NEAR(lifted.decoration->boxShadow[0].blurRadius, 12, 0.01)
      << "raised to the full elevation";

  f.t.sendPointer(find::byKey(ValueKey("handle A")),
                  {.type = PointerEventType::up, .position = {h.dx, h.dy + 60}});
  // The drop leaves A at 160, and its new place is B's old one at 150, so 80 ms later it must lie
  // strictly between them.
  f.t.pump(80ms);
  EXPECT_GT(f.topOf("A"), 150);
  EXPECT_LT(f.topOf("A"), 160) << "the dropped row eases into B's old place";
  EXPECT_TRUE(f.moves.empty()) << "the move is reported once the row has settled";
  f.t.pumpAndSettle();
  // The target is 2 and not 1 because it counts places with A still in the list, the same rule
  // that onReorder above relies on.
  EXPECT_EQ(f.moves, (std::vector<std::pair<int, int>>{{0, 2}}));
  auto flat = f.t.props<ContainerProps>(
      find::ancestor(find::text("A: 0"), find::byKind("Container")).first());
  EXPECT_FALSE(flat.decoration.has_value()) << "dropped rows lie flat again";
}

TEST(ReorderableListView, HeldNearTheBottomOfThePageTheDragScrollsItAndDropsBeyondWhatShowed) {
  // 30 rows of 50 px make a 1,500 px page in a 300 px window, so rows 0 to 5 show at the start and
  // the drop has to land beyond them.
  WidgetTester t({.size = {400, 300}});
  auto page = ScrollController::create();
  std::vector<std::pair<int, int>> moves;
  std::vector<Widget> rows;
  for (int i = 0; i < 30; ++i)
    rows.push_back(SizedBox({.key = ValueKey(i),
                             .height = 50,
                             .child = ReorderableDragStartListener(
                                 {.index = i, .child = Text("row " + std::to_string(i))})}));
  t.pumpWidget(App({.home = SingleChildScrollView(
                        {.controller = page,
                         .child = ReorderableListView({.buildDefaultDragHandles = false,
                                                       .onReorder =
                                                           [&](int from, int to) {
                                                             // The move is recorded but not applied, so the rows
                                                             // keep their order and the indexes can be compared
                                                             // with the numbers they were built with.
                                                             moves.push_back({from, to});
                                                           },
                                                       .children = rows})})}));
  Offset from = centreOf(rectOf(t, find::text("row 1")));
  // 290 is 10 px above the window's bottom edge. The pointer is left down there.
  pressAndDrag(t, find::text("row 1"), from, {from.dx, 290}, false, false);
  // No pointer event is sent in this loop: the scroll has to go on from frame to frame while the
  // pointer rests.
  for (int i = 0; i < 10; ++i) t.pump(100ms);
  EXPECT_GT(page->offset(), 200) << "a second held at the edge scrolls the page";
  double scrolled = page->offset();
  t.sendPointer(find::text("row 1"), {.type = PointerEventType::move, .position = {from.dx, 150}});
  t.pump(100ms);
  // Exact equality is meant: even a fraction of a pixel would show that the scroll was still
  // running.
  EXPECT_EQ(page->offset(), scrolled) << "away from the edge the page stays";
  t.sendPointer(find::text("row 1"), {.type = PointerEventType::up, .position = {from.dx, 150}});
  t.pumpAndSettle();
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].first, 1);
  // Held by its middle, the row's middle is at the pointer, 150 px down the scrolled view; it
  // took the place of the last row whose middle (50 j + 25) it reached.
  int slot = static_cast<int>(std::floor((scrolled + 150 - 25) / 50));
  // For example, at an offset of 300 this is (300 + 125) / 50 = 8.5, so slot 8. The report says 9,
  // as it counts places before the dragged row is taken out.
  EXPECT_GT(slot, 5) << "beyond the rows that showed at the start";
  EXPECT_EQ(moves[0].second, slot + 1) << "scrolled " << scrolled;
}

// ---- Dismissible ----

struct SwipeFixture {
  // `ask` decides whether the rows get a confirmDismiss callback or none, which are the two ways a
  // swipe can lead to a removal. As in the fixture above, the tester comes last, after the data
  // that its callbacks use.
  explicit SwipeFixture(DismissDirection direction, bool ask) : t({.size = {400, 400}}) {
    t.pumpWidget(App(
        {.home = StatefulBuilder(
             {.builder = [this, direction, ask](BuildContext&, auto setState) -> Widget {
               std::vector<Widget> rows;
               for (const auto& n : rows_) {
                 rows.push_back(Dismissible(
                     {.key = ValueKey(n),
                      .background = Container({.color = Colors::red, .child = Text("Delete " + n)}),
                      .direction = direction,
                      .confirmDismiss = ask ? std::function<base::Future<bool>(DismissDirection)>(
                                                  [this](DismissDirection) {
                                                    ++asked;
                                                    // A fresh completer for each question leaves the
                                                    // answer to the test, so it can look at the row
                                                    // while the question is open. Until the first
                                                    // question `answer` is empty and must not be
                                                    // dereferenced.
                                                    answer.emplace();
                                                    return answer->future();
                                                  })
                                            : nullptr,
                      .onDismissed =
                          [this, n, setState](DismissDirection d) {
                            dismissed.push_back(d);
                            // The list's owner removes the row, as the widget merely reports the
                            // dismissal. n is captured by copy: a reference into rows_ would point
                            // at the very string being erased.
                            setState([&] { std::erase(rows_, n); });
                          },
                      .child = SizedBox({.height = 50, .child = Text(n)})}));
               }
               return Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                              .children = std::move(rows)});
             }})}));
  }
  // Moves sideways from the middle of the row's text, with no hold. A negative distance goes left.
  void swipe(const std::string& n, double by) {
    Offset c = centreOf(rectOf(t, find::text(n)));
    pressAndDrag(t, find::text(n), c, {c.dx + by, c.dy}, false);
  }
  std::vector<std::string> rows_{"Pump", "Valve", "Hose"};
  int asked = 0;
  std::optional<base::Completer<bool>> answer;
  std::vector<DismissDirection> dismissed;
  WidgetTester t;
};

TEST(Dismissible, ASwipePastTheThresholdAsksAndThenRemovesTheRow) {
  struct Case {
    const char* name;
    DismissDirection direction;
    double by;
    int asked;
    std::optional<bool> answer;
    bool removed;
  };
  // In the 400 px window, 250 is 62.5 per cent of the width and 120 is 30 per cent, so the
  // threshold is passed by the one and not by the other. A case that never asks has no answer to
  // give. endToStart is a swipe to the left, so 250 to the right is refused before a question is
  // put.
  const Case cases[] = {
      {"past the threshold, confirmed", DismissDirection::horizontal, -250, 1, true, true},
      {"past the threshold the other way", DismissDirection::horizontal, 250, 1, true, true},
      {"past the threshold, refused", DismissDirection::horizontal, -250, 1, false, false},
      {"short of the threshold", DismissDirection::horizontal, -120, 0, std::nullopt, false},
      {"against the allowed direction", DismissDirection::endToStart, 250, 0, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SwipeFixture f(c.direction, true);
    // Taken before the swipe, because after a removal the next row must end up at exactly this
    // height.
    double valveTop = rectOf(f.t, find::text("Valve")).top;
    f.swipe("Valve", c.by);
    EXPECT_EQ(f.asked, c.asked);
    EXPECT_TRUE(f.t.exists(find::text("Valve"))) << "nothing goes before the answer";
    if (c.asked)
      EXPECT_TRUE(f.t.exists(find::text("Delete Valve"))) << "the background shows meanwhile";
    // Reached with a value just in the cases that asked, so the completer exists. Both answers are
    // sent here: true lets the removal go on, and false sends the row back.
    if (c.answer) f.answer->complete(*c.answer);
    f.t.pumpAndSettle();
    EXPECT_EQ(f.t.exists(find::text("Valve")), !c.removed);
    EXPECT_EQ(f.dismissed.size(), c.removed ? 1u : 0u);
    if (c.removed) {
      // The callback gets the direction the row actually went, not the `horizontal` that was
      // allowed: -250 is reported as endToStart and 250 as startToEnd.
      EXPECT_EQ(f.dismissed[0],
                c.by < 0 ? DismissDirection::endToStart : DismissDirection::startToEnd);
      EXPECT_NEAR(rectOf(f.t, find::text("Hose")).top, valveTop, 0.01)
          << "the next row closed the gap";
    } else {
      EXPECT_NEAR(rectOf(f.t, find::text("Valve")).left, 0, 0.01) << "slid back into place";
      EXPECT_FALSE(f.t.exists(find::text("Delete Valve")));
    }
  }
}

TEST(Dismissible, WithoutAConfirmationASwipeRemovesAtOnce) {
  SwipeFixture f(DismissDirection::horizontal, false);
  // No completer is involved: without the callback, the swipe over 300 of 400 px and the settling
  // that follows are enough for the row to go.
  f.swipe("Pump", -300);
  f.t.pumpAndSettle();
  EXPECT_FALSE(f.t.exists(find::text("Pump")));
  EXPECT_EQ(f.dismissed, std::vector<DismissDirection>{DismissDirection::endToStart});
}

TEST(Dismissible, AMostlyVerticalDragOverARowScrollsWhatHoldsItInstead) {
  // The counter is passed by reference so that all the rows add to the same one, whichever of the
  // two lists below builds them.
  auto row = [](int i, int& dismissed) {
    return Dismissible(
        {.key = ValueKey(i),
         .onDismissed = [&dismissed](DismissDirection) { ++dismissed; },
         .child = SizedBox({.height = 50, .child = Text("row " + std::to_string(i))})});
  };
  // The same gesture runs in a list that builds its rows on demand and in a scroll view around
  // ready-made ones, as both have to win the pointer from the row.
  for (bool lazy : {true, false}) {
    SCOPED_TRACE(lazy ? "in a lazy list" : "in a scroll view");
    WidgetTester t({.size = {400, 300}});
    auto controller = ScrollController::create();
    int dismissed = 0;
    std::vector<Widget> rows;
    for (int i = 0; i < 40; ++i) rows.push_back(row(i, dismissed));
    t.pumpWidget(App(
        {.home = lazy ? ListViewBuilder(
                            {.controller = controller,
                             .itemCount = 40,
                             .itemBuilder = [&](BuildContext&, int i) { return row(i, dismissed); },
                             .itemExtent = 50})
                      : SingleChildScrollView(
                            {.controller = controller,
                             .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                              .children = rows})})}));
    Offset c = centreOf(rectOf(t, find::text("row 3")));
    // 40 px to the side and 120 px up, so the drag is mostly vertical. The full 120 is expected as
    // the offset, which means that the travel used to tell the direction is not lost. The 2,000 px
    // of rows in a 300 px view leave enough room for it.
    pressAndDrag(t, find::text("row 3"), c, {c.dx - 40, c.dy - 120}, false);
    t.pumpAndSettle();
    EXPECT_NEAR(controller->offset(), 120, 0.01);
    EXPECT_EQ(dismissed, 0);
    EXPECT_NEAR(rectOf(t, find::text("row 3")).left, 0, 0.01) << "the row did not slide";
  }
}

// ---- Long-press drag and drop ----

struct DropFixture {
  // A draggable 100 × 50 box lies at the top left, with two 150 × 100 targets in a row beneath it.
  // They cover y from 50 to 150 and meet at x = 150. The callbacks just write to the logs below,
  // which the tests compare.
  DropFixture() : t({.size = {400, 400}}) {
    auto target = [this](const std::string& name) {
      return DragTarget({.key = ValueKey(name),
                         .onAccept =
                             [this, name](const std::any& v) {
                               // any_cast throws unless the type matches exactly. That is why the
                               // data is given as a std::string further down: a bare literal would
                               // be stored as a const char*.
                               drops.push_back(name + " took " + std::any_cast<std::string>(v));
                             },
                         .onAcceptWithDetails =
                             [this](const DragTargetDetails& d) {
                               // Runs for the same drop as onAccept and adds what that one lacks,
                               // the place of the feedback.
                               EXPECT_EQ(std::any_cast<std::string>(d.data), "Pipe");
                               dropsAt.push_back(d.offset);
                             },
                         .builder = [name](BuildContext&, bool hovering) -> Widget {
                           return SizedBox({.width = 150,
                                            .height = 100,
                                            .child = Text(name + (hovering ? " (over)" : ""))});
                         }});
    };
    t.pumpWidget(App(
        {.home = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                         .children = {
                             LongPressDraggable(
                                 {.data = std::string("Pipe"),
                                  .feedback = Text("dragging Pipe", {.key = ValueKey("feedback")}),
                                  .onDragStarted = [this] { ++started; },
                                  .onDragEnd = [this](bool ok) { ended.push_back(ok); },
                                  .child = SizedBox({.key = ValueKey("pipe"),
                                                     .width = 100,
                                                     .height = 50,
                                                     .child = Text("Pipe")})}),
                             Row({.children = {target("Left"), target("Right")}}),
                         }})}));
  }
  std::vector<std::string> drops;
  std::vector<Offset> dropsAt;  // the feedback's top-left, window coordinates
  int started = 0;
  std::vector<bool> ended;
  WidgetTester t;
};

TEST(LongPressDraggable, ADragDropsOnTheTargetUnderThePointerAndNotOnTheOneBesideIt) {
  struct Case {
    const char* name;
    double x;  // where the drop lands, across the two targets (the border is at 150)
    bool hold;
    std::vector<std::string> drops;
  };
  // The drop is made at y = 100, the middle of the targets. The two held cases lie 5 px on either
  // side of the border, so a hit test with the feedback's corner or centre in place of the pointer
  // could pick the wrong one.
  const Case cases[] = {
      {"just left of the border", 145, true, {"Left took Pipe"}},
      {"just right of the border", 155, true, {"Right took Pipe"}},
      {"moved before the delay: no drag", 145, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DropFixture f;
    Offset from = centreOf(rectOf(f.t, find::text("Pipe")));
    pressAndDrag(f.t, find::text("Pipe"), from, {c.x, 100}, c.hold);
    EXPECT_EQ(f.drops, c.drops);
    EXPECT_EQ(f.started, c.hold ? 1 : 0);
    // A drag that never started must not report an end either, so the unheld case expects an empty
    // list and not a single false.
    EXPECT_EQ(f.ended, c.hold ? std::vector<bool>{true} : std::vector<bool>{});
    EXPECT_FALSE(f.t.exists(find::byKey(ValueKey("feedback"))));
  }
}

TEST(LongPressDraggable, TheFeedbackFollowsThePointerAndOnlyTheTargetUnderItLightsUp) {
  DropFixture f;
  Offset from = centreOf(rectOf(f.t, find::text("Pipe")));
  // Read before the drag, as the distance from this corner to the pressed point fixes where the
  // feedback must lie.
  Rect child = rectOf(f.t, find::byKey(ValueKey("pipe")));
  // 250, 90 is inside the right target, which covers x from 150 to 300. The pointer is kept down,
  // since the feedback goes away at the release.
  pressAndDrag(f.t, find::text("Pipe"), from, {250, 90}, true, false);
  Rect feedback = rectOf(f.t, find::byKey(ValueKey("feedback")));
  // The pressed point stays under the pointer. If it was 50 px in and 25 px down, the feedback's
  // corner lies at 200, 65.
  EXPECT_NEAR(feedback.left, 250 - (from.dx - child.left), 0.01) << "held where it was taken";
  EXPECT_NEAR(feedback.top, 90 - (from.dy - child.top), 0.01);
  EXPECT_TRUE(f.t.exists(find::text("Right (over)")));
  EXPECT_TRUE(f.t.exists(find::text("Left")));
  f.t.sendPointer(find::text("Pipe"), {.type = PointerEventType::up, .position = {250, 90}});
  EXPECT_EQ(f.drops, std::vector<std::string>{"Right took Pipe"});
  ASSERT_EQ(f.dropsAt.size(), 1u) << "the target hears where the carried copy lay";
  // The details give the feedback's corner, measured just before the release, and not the
  // pointer's 250, 90.
  EXPECT_NEAR(f.dropsAt[0].dx, feedback.left, 0.01);
  EXPECT_NEAR(f.dropsAt[0].dy, feedback.top, 0.01);
  EXPECT_TRUE(f.t.exists(find::text("Right")));
}

TEST(LongPressDraggable, MovingTheFeedbackRepaintsAroundItNotTheWholeWindow) {
  DropFixture f;
  auto& tree = EngineLayout::of(f.t.binding())->tree();
  // As large as the window, so the tree can be painted without scaling. The test owns the surface
  // and the context and has to release both.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 400);
  cairo_t* cr = cairo_create(surface);
  Offset from = centreOf(rectOf(f.t, find::text("Pipe")));
  pressAndDrag(f.t, find::text("Pipe"), from, {from.dx + 20, from.dy + 10}, true, false);
  // A full paint while the feedback is already up. It gives paintChanged a starting point, so the
  // calls that follow report just what the small moves alter.
  tree.paint(cr, Colors::white);
  // One step goes right and down, the next goes back left and up, so uncovering the old place is
  // tested in both directions.
  for (Offset to : {Offset{from.dx + 30, from.dy + 14}, Offset{from.dx + 24, from.dy + 8}}) {
    f.t.sendPointer(find::text("Pipe"), {.type = PointerEventType::move, .position = to});
    double area = 0;
    // Overlapping rectangles are counted twice, so the sum can be above the painted area but never
    // below it. The limit is a quarter of the window, 40,000 square pixels.
    for (const Rect& r : tree.paintChanged(cr, Colors::white)) area += r.width * r.height;
    EXPECT_GT(area, 0);
    EXPECT_LT(area, 400 * 400 / 4) << "a small move repaints a small part";
  }
  f.t.sendPointer(find::text("Pipe"), {.type = PointerEventType::up, .position = {250, 90}});
  // The checks above use EXPECT, which goes on after a failure, so a failed one still gets here
  // and the context and surface are released.
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

TEST(Draggable, AFeedbackAtThePointerEndsWhereThePointerIsLetGo) {
  struct Case {
    const char* name;
    bool atPointer;
    Offset to;
    bool accepted;
  };
  // The source is 50 high and the gap 150, so the target covers y from 200 to 260 and x from 0 to
  // 120. 60, 230 is its middle, and 300, 120 lies in empty space. The target has no accept
  // callback, yet a drop on it counts as accepted.
  const Case cases[] = {
      {"anchored at the pointer, dropped on the target", true, {60, 230}, true},
      {"anchored at the pointer, let go elsewhere", true, {300, 120}, false},
      {"held where it was taken, let go elsewhere", false, {300, 120}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WidgetTester t({.size = {400, 400}});
    std::vector<DraggableEndDetails> ends;
    t.pumpWidget(App(
        {.home = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                         .children = {
                             Draggable({.data = 1,
                                        .feedback = Text("carried", {.key = ValueKey("fb")}),
                                        .feedbackAtPointer = c.atPointer,
                                        .onDragEndWithDetails =
                                            [&](const DraggableEndDetails& d) { ends.push_back(d); },
                                        .child = SizedBox({.key = ValueKey("src"),
                                                           .width = 100,
                                                           .height = 50,
                                                           .child = Text("Pipe")})}),
                             SizedBox({.height = 150}),
                             DragTarget({.builder = [](BuildContext&, bool) {
                               return SizedBox({.width = 120, .height = 60, .child = Text("bin")});
                             }}),
                         }})}));
    Rect child = rectOf(t, find::byKey(ValueKey("src")));
    // Pressed off centre, 30 px in and 20 px down, so that the two ways of anchoring the feedback
    // lead to clearly different places.
    Offset from{child.left + 30, child.top + 20};
    // No hold here: this kind of draggable starts with the movement itself.
    pressAndDrag(t, find::text("Pipe"), from, c.to, false, false);
    Rect fb = rectOf(t, find::byKey(ValueKey("fb")));
    // Anchored at the pointer, the corner is at the pointer. Otherwise the grip is subtracted, so
    // 300, 120 gives 270, 100. The same point is expected twice, for the feedback in mid-drag and
    // for the offset reported at the end.
    const Offset want = c.atPointer ? c.to : Offset{c.to.dx - 30, c.to.dy - 20};
    EXPECT_NEAR(fb.left, want.dx, 0.01);
    EXPECT_NEAR(fb.top, want.dy, 0.01);
    t.sendPointer(find::text("Pipe"), {.type = PointerEventType::up, .position = c.to});
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].accepted, c.accepted);
    EXPECT_NEAR(ends[0].offset.dx, want.dx, 0.01);
    EXPECT_NEAR(ends[0].offset.dy, want.dy, 0.01);
  }
}

TEST(Draggable, TheFeedbackFollowsThePointerInANavigatorBelowABar) {
  WidgetTester t({.size = {400, 400}});
  AppProps props{.home = Align({.alignment = Alignments::topLeft,
                                   .child = Draggable({.data = 1,
                                                       .feedback = Text("carried", {.key = ValueKey("fb")}),
                                                       .feedbackAtPointer = true,
                                                       .child = SizedBox({.width = 100,
                                                                          .height = 50,
                                                                          .child = Text("Pipe")})})})};
  // Puts the navigator 44 px below the window's top, so its own coordinates differ from the
  // window's. Feedback placed at the pointer's window position without correcting for this would
  // show at 294 instead of 250.
  props.builder = [](BuildContext&, Widget navigator) {
    return Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .children = {SizedBox({.height = 44}), Expanded({.child = navigator})}});
  };
  t.pumpWidget(App(std::move(props)));
  Offset from = centreOf(rectOf(t, find::text("Pipe")));
  pressAndDrag(t, find::text("Pipe"), from, {200, 250}, false, false);
  Rect fb = rectOf(t, find::byKey(ValueKey("fb")));
  EXPECT_NEAR(fb.left, 200, 0.01);
  EXPECT_NEAR(fb.top, 250, 0.01) << "at the pointer, not the bar's height below it";
  // Ends the drag, so that none is left under way when the tester is destroyed.
  t.sendPointer(find::text("Pipe"), {.type = PointerEventType::up, .position = {200, 250}});
}

TEST(LongPressDraggable, OnceHeldTheDragKeepsThePointerFromTheListAroundIt) {
  WidgetTester t({.size = {400, 400}});
  auto controller = ScrollController::create();
  int ended = 0;
  t.pumpWidget(
      App({.home = ListViewBuilder({.controller = controller,
                                    .itemCount = 50,
                                    .itemBuilder =
                                        [&](BuildContext&, int i) {
                                          return LongPressDraggable(
                                              {.data = i,
                                               .feedback = Text("moving"),
                                               .onDragEnd = [&](bool) { ++ended; },
                                               .child = SizedBox(
                                                   {.height = 50,
                                                    .child = Text("row " + std::to_string(i))})});
                                        },
                                    .itemExtent = 50})}));
  Offset from = centreOf(rectOf(t, find::text("row 2")));
  // Held first, so the drag has the pointer before it moves 80 px up, a movement that would
  // otherwise scroll the list.
  pressAndDrag(t, find::text("row 2"), from, {from.dx, from.dy - 80}, true);
  EXPECT_EQ(controller->offset(), 0) << "held: the list did not scroll";
  EXPECT_EQ(ended, 1);
  // Row 3 is one row of 50 px below row 2, and the list has not moved, so its middle is known
  // without a new lookup. The travel is again 80 px up and just the hold is missing.
  pressAndDrag(t, find::text("row 3"), {from.dx, from.dy + 50}, {from.dx, from.dy - 30}, false);
  EXPECT_NEAR(controller->offset(), 80, 0.01) << "not held: the list scrolls";
  // Still the one from the held drag: the scroll neither started a drag nor ended one.
  EXPECT_EQ(ended, 1);
}

TEST(LongPressDraggable, APressLetGoBeforeTheDelayIsATapAndAHeldOneIsNot) {
  WidgetTester t;
  int taps = 0, starts = 0;
  t.pumpWidget(
      App({.home = LongPressDraggable(
               {.data = 1,
                .feedback = Text("carried"),
                .onTap = [&] { ++taps; },
                .onDragStarted = [&] { ++starts; },
                .child = SizedBox({.width = 100, .height = 50, .child = Text("Card")})})}));
  t.tap(find::text("Card"));
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(starts, 0);
  Offset at = centreOf(rectOf(t, find::text("Card")));
  // The hold makes the difference: the same child that took the tap above now starts a drag, and
  // its release must not count as a second tap.
  pressAndDrag(t, find::text("Card"), at, {at.dx + 40, at.dy}, true);
  EXPECT_EQ(taps, 1) << "held: a drag, not a tap";
  EXPECT_EQ(starts, 1);
}

// Two columns of 40 rows side by side, each a list that scrolls while a drag rests near its
// edge, and a card above them to carry.
struct EdgeScrollFixture {
  // The card takes 50 px at the top and the sideways list 100 px at the bottom of the 400 px
  // window, which leaves the two columns y from 50 to 300.
  EdgeScrollFixture() : t({.size = {400, 400}}) {
    // The edge scroller and the list inside it get the same controller, which is how a drag
    // resting near the edge can move the list.
    auto column = [](std::shared_ptr<ScrollController> c, const std::string& name, Axis axis) {
      return Expanded({.child = DragEdgeScroll(
                           {.controller = c,
                            .axis = axis,
                            .child = ListViewBuilder({.scrollDirection = axis,
                                                      .controller = c,
                                                      .itemCount = 40,
                                                      .itemBuilder =
                                                          [name](BuildContext&, int i) {
                                                            return SizedBox(
                                                                {.width = 50,
                                                                 .height = 50,
                                                                 .child = Text(name + " " +
                                                                               std::to_string(i))});
                                                          },
                                                      .itemExtent = 50})})});
    };
    t.pumpWidget(App(
        {.home = Column(
             {.children = {
                  LongPressDraggable({.data = 1,
                                      .feedback = Text("carried"),
                                      .child = SizedBox({.height = 50, .child = Text("Card")})}),
                  Expanded({.child = Row({.children = {column(left, "L", Axis::vertical),
                                                       column(right, "R", Axis::vertical)}})}),
                  SizedBox(
                      {.height = 100,
                       .child = Row({.children = {column(across, "A", Axis::horizontal)}})})}})}));
  }
  // One controller for each list, so a test can tell which of them moved. They are created before
  // the constructor's body builds the widgets that use them.
  std::shared_ptr<ScrollController> left = ScrollController::create(),
                                    right = ScrollController::create(),
                                    across = ScrollController::create();
  WidgetTester t;
};

TEST(DragEdgeScroll, AListScrollsWhileACarriedDragRestsNearItsEdgeAndOnlyThen) {
  EdgeScrollFixture f;
  Offset card = centreOf(rectOf(f.t, find::text("Card")));
  const Rect leftList = rectOf(f.t, find::text("L 0"));
  const double bottom = 300;  // the columns run from 50 to 300
  // Held at the bottom edge of the left column.
  pressAndDrag(f.t, find::text("Card"), card, {leftList.left + 10, bottom - 5}, true, false);
  // The pointer rests at y = 295, 5 px above the columns' bottom edge, and no more events are
  // sent. The frames alone have to carry the scroll on.
  for (int i = 0; i < 10; ++i) f.t.pump(100ms);
  EXPECT_GT(f.left->offset(), 200) << "a second at the edge scrolls the column";
  EXPECT_EQ(f.right->offset(), 0) << "the column beside it stays";
  EXPECT_EQ(f.across->offset(), 0);

  // In the middle of the column it stops; at the top it goes back.
  const double held = f.left->offset();
  f.t.sendPointer(find::text("Card"),
                  {.type = PointerEventType::move, .position = {leftList.left + 10, 175}});
  // 175 is the middle of 50 to 300, as far from both edges as possible. Half a second passes so
  // that a scroll still running would show.
  f.t.pump(500ms);
  EXPECT_EQ(f.left->offset(), held);
  f.t.sendPointer(find::text("Card"),
                  {.type = PointerEventType::move, .position = {leftList.left + 10, 52}});
  // The pointer now rests 2 px below the columns' top edge, so the offset has to fall.
  f.t.pump(100ms);
  f.t.pump(100ms);
  EXPECT_LT(f.left->offset(), held) << "near the top it scrolls back";

  // Once the drag ends nothing scrolls, wherever the pointer was.
  f.t.sendPointer(find::text("Card"),
                  {.type = PointerEventType::up, .position = {leftList.left + 10, 52}});
  const double dropped = f.left->offset();
  f.t.pump(500ms);
  EXPECT_EQ(f.left->offset(), dropped);
  // Asked for without naming a tester or a fixture, so this is state shared beyond them. It has to
  // be empty after a drag, or edge scrollers would go on following a pointer that carries nothing.
  EXPECT_FALSE(CarriedDrag::pointer());
}

TEST(DragEdgeScroll, ASidewaysListScrollsAtItsRightEdgeAndNeverPastItsEnd) {
  EdgeScrollFixture f;
  Offset card = centreOf(rectOf(f.t, find::text("Card")));
  // 398, 350 is 2 px from the right edge and halfway down the sideways list, which covers y from
  // 300 to 400.
  pressAndDrag(f.t, find::text("Card"), card, {398, 350}, true, false);
  // Ten seconds, far more than the way needs: 40 items of 50 px in a 400 px view leave 1,600 px to
  // scroll. The rest of the time is spent at the end, where the offset must stop exactly.
  for (int i = 0; i < 100; ++i) f.t.pump(100ms);
  EXPECT_EQ(f.across->offset(), f.across->maxScrollExtent()) << "it stops at the end";
  EXPECT_GT(f.across->offset(), 0);
  EXPECT_EQ(f.left->offset(), 0);
  // Ends the drag, which also clears the pointer that edge scrollers follow.
  f.t.sendPointer(find::text("Card"), {.type = PointerEventType::up, .position = {398, 350}});
}

// ---- Sticky headers ----

TEST(ShrinkWrappedList, GivenLessHeightThanItsRowsItScrollsToTheLast) {
  WidgetTester t;
  t.setWindowSize({400, 600});
  std::vector<Widget> rows;
  for (int i = 0; i < 20; ++i)
    rows.push_back(SizedBox({.height = 50, .child = Text("Row " + std::to_string(i))}));
  // At most 200 high, as in a sheet: the rows need 1,000.
  t.pumpWidget(App({.home = Align({.alignment = Alignments::topLeft,
                                   .child = SizedBox({.width = 400,
                                                      .height = 200,
                                                      .child = Align({.alignment = Alignments::topLeft,
                                                                      .child = ListView({.shrinkWrap = true,
                                                                                         .children = rows})})})})}));
  // The rows leave 1,000 - 200 = 800 px to scroll, so a drag of 2,000 runs into the end. The last
  // row then starts at 200 - 50 = 150. A list that took its full 1,000 px would have nothing to
  // scroll and leave it at 950.
  t.drag(find::text("Row 1"), {0, -2000});
  t.pumpAndSettle();
  const Rect last = rectOf(t, find::text("Row 19"));
  EXPECT_NEAR(last.top, 150, 0.5) << "the last row scrolls up to the list's bottom edge";
}

TEST(StickyHeaders, TheHeaderOfTheSectionAtTheTopSticksUntilTheNextPushesItOut) {
  // Where each section starts: a 40 px header and four rows of 50 px make 240. The scrolled list
  // in the next test has the same measures.
  const std::vector<double> tops{0, 240, 480};
  struct Case {
    double offset;
    StickyHeaderPosition at;
  };
  const Case cases[] = {
      {0, {}},                          // the first header is in its own place
      {100, {0, 0}},                    // its rows scroll under it
      {220, {0, -20}},                  // the second header, 20 px from the top, pushes it up
      {240, {}},                        // the second header is in its own place
      {300, {1, 0}},   {5000, {2, 0}},  // the last section sticks to the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    // 40 is the header's height. At 220 the next header is 20 px from the top, less than that
    // height, so the stuck one moves to 20 - 40 = -20. At exactly 240 nothing is stuck, and from
    // there on the section index is 1. Far past the end it stays at 2, the last.
    EXPECT_EQ(stickyHeaderAt(tops, 40, c.offset), c.at);
  }
}

TEST(StickyHeaders, AScrolledListShowsItsSectionsHeaderAtTheTop) {
  WidgetTester t({.size = {400, 300}});
  auto controller = ScrollController::create();
  t.pumpWidget(
      App({.home = StickyHeaderListView(
               {.controller = controller,
                .headerExtent = 40,
                .itemExtent = 50,
                .sectionCount = 5,
                .itemCountOf = [](int) { return 4; },
                .headerBuilder = [](BuildContext&,
                                    int s) { return Text("Section " + std::to_string(s)); },
                .itemBuilder =
                    [](BuildContext&, int s, int i) {
                      return Text("item " + std::to_string(s) + "." + std::to_string(i));
                    }})}));
  // Collects the tops of all elements with the text, since the stuck header can exist beside the
  // one in its own place in the list. The checks below therefore ask whether one of them is at the
  // wanted height.
  auto headerTops = [&](const std::string& text) {
    std::vector<double> out;
    for (Element* e : t.findAll(find::text(text))) out.push_back(laidOutRect(*e)->top);
    return out;
  };
  // That is 60 px into the section, so its own header has scrolled out of sight and one at 0 must
  // be the stuck one.
  controller->jumpTo(300);  // section 1 starts at 240
  t.pump();
  auto tops = headerTops("Section 1");
  EXPECT_NE(std::find(tops.begin(), tops.end(), 0.0), tops.end()) << "stuck at the top of the view";
  // 20 is halfway down the 40 px header. A row lies under the same point, so this tells which of
  // the two gets the pointer.
  auto hits = elementsAt({200, 20});
  bool sectionOnTop = false;
  for (Element* e : hits)
    for (Element* h : t.findAll(find::text("Section 1")))
      if (h == e) sectionOnTop = true;
  EXPECT_TRUE(sectionOnTop)
      << "the header is what a pointer at the top lands on, not a row below it";

  controller->jumpTo(460);  // section 2's header is 20 px from the top
  t.pump();
  // Collected anew, because the scroll and the frame after it have moved the headers.
  tops = headerTops("Section 1");
  EXPECT_NE(std::find(tops.begin(), tops.end(), -20.0), tops.end())
      << "pushed up by the next header";
}

// What a start-up bench waits for: the rows of a list whose data loads after the first frame.
TEST(WhenLaidOut, FiresOnceOnTheFrameThatLaysOutTheKeyedRowAndAtOnceWhenItShowsAlready) {
  WidgetTester t({.size = {400, 300}});
  // Stands for the data still loading: the list is built once the test completes it.
  base::Completer<int> rows;
  t.pumpWidget(App({.home = FutureBuilder<int>(
                        {.future = rows.future(),
                         .builder = [](BuildContext&, const AsyncSnapshot<int>& snap) -> Widget {
                           if (!snap.data) return Text("loading");
                           return ListViewBuilder(
                               {.itemCount = *snap.data,
                                .itemBuilder =
                                    [](BuildContext&, int i) {
                                      return Text("row " + std::to_string(i),
                                                  {.key = ValueKey("row-" + std::to_string(i))});
                                    },
                                .itemExtent = 50});
                         }})}));
  int first = 0, far = 0;
  std::optional<Rect> firstRect;
  // Registered before an element with this key exists. The rectangle is read inside the callback,
  // which proves that the row already has its place when the callback runs.
  whenLaidOut(ValueKey("row-0"), [&] {
    ++first;
    firstRect = laidOutRect(t.findOne(find::byKey(ValueKey("row-0"))));
  });
  // Row 500 would start at 25,000 px, far below the 300 px window, so the list has no reason to
  // build it.
  whenLaidOut(ValueKey("row-500"), [&] { ++far; });
  // Two frames pass with just the loading text, so a frame without the key must neither fire the
  // callback nor drop the request.
  t.pump();
  t.pump();
  EXPECT_EQ(first, 0) << "nothing is laid out with the key while the rows load";

  rows.complete(1000);
  // One frame has to be enough to build the list, lay it out and report the row.
  t.pump();
  EXPECT_EQ(first, 1) << "on the frame that showed the rows";
  ASSERT_TRUE(firstRect);
  EXPECT_EQ(firstRect->top, 0);
  // Row 0 is laid out in these frames too, but its request was used up by the first report.
  t.pump();
  t.pumpAndSettle();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(far, 0) << "a row the lazy list never built is never laid out";

  int again = 0;
  // Row 2 lies at 100 to 150 px, in view. The counter is checked with no pump in between, so the
  // callback has to run inside this call.
  whenLaidOut(ValueKey("row-2"), [&] { ++again; });
  EXPECT_EQ(again, 1) << "what the last frame laid out is reported without another frame";
}

}  // namespace
}  // namespace ui
