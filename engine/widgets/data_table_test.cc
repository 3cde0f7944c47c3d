// The data table headless with the engine's layout: sorting through the heading, the fixed
// columns while the rest scroll sideways, selection with the heading checkbox, lazy rows.
#include "engine/widgets/data_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/core/builders.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"

namespace ui {
namespace {

// The same code points as the table's two arrows, repeated here because the table keeps its
// constants in an unnamed namespace.
constexpr std::uint32_t kArrowUp = 0xe5d8, kArrowDown = 0xe5db;

// Throws when the widget has no layout, so a test stops with the finder's description instead of
// comparing an empty rectangle.
Rect rectOf(WidgetTester& t, const Finder& f) {
  auto r = globalRectOf(t.findOne(f));
  if (!r) throw std::logic_error("no layout for " + f.description);
  return *r;
}

// The texts given, top to bottom as laid out.
std::vector<std::string> topToBottom(WidgetTester& t, std::vector<std::string> texts) {
  // Sorts by the laid-out tops, so the order in which the texts are passed does not matter as long
  // as they stand in different rows.
  std::sort(texts.begin(), texts.end(), [&](const std::string& a, const std::string& b) {
    return rectOf(t, find::text(a)).top < rectOf(t, find::text(b)).top;
  });
  return texts;
}

struct Fruit {
  std::string name;
  int qty;
};

// The table's owner: sorts its rows as the table asks.
struct SortingOwner {
  // The starting order is sorted neither by name nor by quantity, so a tap that did nothing cannot
  // pass for a sort.
  std::vector<Fruit> fruits{{"Banana", 7}, {"Cherry", 2}, {"Apple", 12}};
  std::optional<int> column;
  bool ascending = true;

  Widget build() {
    return App({.home = StatefulBuilder({.builder = [this](BuildContext&, const StateSetter& set) {
      // Changes the owner's fields inside set, so the builder runs again and hands the table its
      // rows in the new order along with the new column and direction.
      auto sort = [this, set](int c, bool asc) {
        set([&] {
          column = c;
          ascending = asc;
          std::stable_sort(fruits.begin(), fruits.end(), [&](const Fruit& a, const Fruit& b) {
            // Descending swaps the operands instead of negating less: two equal quantities must
            // compare false both ways, or stable_sort would get an invalid ordering.
            bool less = c == 0 ? a.name < b.name : a.qty < b.qty;
            bool more = c == 0 ? b.name < a.name : b.qty < a.qty;
            return asc ? less : more;
          });
        });
      };
      std::vector<DataRow> rows;
      // The rows have no onSelectChanged, so these tables show no checkbox column and Name is the
      // first thing at the left edge.
      for (const Fruit& f : fruits)
        rows.push_back({.cells = {{Text(f.name)}, {Text(std::to_string(f.qty))}}});
      return DataTable({.columns = {{.label = Text("Name"), .onSort = sort},
                                    {.label = Text("Qty"), .numeric = true, .onSort = sort}},
                        .sortColumnIndex = column,
                        .sortAscending = ascending,
                        .rows = rows});
    }})});
  }
};

TEST(DataTableTest, SortsByTheTappedColumnAndTurnsTheArrowOnASecondTap) {
  struct Case {
    std::vector<std::string> taps;
    std::vector<std::string> names;  // top to bottom
    std::string arrowOver;           // the heading the arrow sits beside
    std::uint32_t arrow;
  };
  // Name descending and Qty ascending give the same order, Cherry, Banana, Apple. In the case that
  // goes from one to the other, the arrow's place and direction are what show that the last tap
  // worked.
  const Case cases[] = {
      {{"Name"}, {"Apple", "Banana", "Cherry"}, "Name", kArrowUp},
      {{"Name", "Name"}, {"Cherry", "Banana", "Apple"}, "Name", kArrowDown},
      {{"Name", "Name", "Name"}, {"Apple", "Banana", "Cherry"}, "Name", kArrowUp},
      {{"Qty"}, {"Cherry", "Banana", "Apple"}, "Qty", kArrowUp},
      // Another column starts ascending, whatever the last direction was.
      {{"Name", "Name", "Qty"}, {"Cherry", "Banana", "Apple"}, "Qty", kArrowUp},
      {{"Qty", "Qty"}, {"Apple", "Banana", "Cherry"}, "Qty", kArrowDown},
  };
  for (const Case& c : cases) {
    std::string taps;
    for (const auto& tap : c.taps) taps += tap + " ";
    SCOPED_TRACE(taps);
    // A new tester and owner for each case, as the sort left by one case would change what the
    // first tap of the next asks for.
    WidgetTester t({.size = {600, 400}});
    SortingOwner owner;
    t.pumpWidget(owner.build());
    // No sort column is set until the first tap, so neither arrow may be there yet.
    EXPECT_FALSE(t.exists(find::icon(kArrowUp)) || t.exists(find::icon(kArrowDown)));
    for (const auto& tap : c.taps) t.tap(find::text(tap));
    EXPECT_EQ(topToBottom(t, {"Apple", "Banana", "Cherry"}), c.names);
    // An assertion rather than an expectation, because rectOf below needs the icon to be there.
    ASSERT_EQ(t.count(find::icon(c.arrow)), 1u);
    EXPECT_EQ(t.count(find::icon(c.arrow == kArrowUp ? kArrowDown : kArrowUp)), 0u);
    Rect arrow = rectOf(t, find::icon(c.arrow));
    Rect label = rectOf(t, find::text(c.arrowOver));
    EXPECT_NEAR(arrow.top + arrow.height / 2, label.top + label.height / 2, 2);
    // The distance is taken either way, since the arrow follows Name but stands before the numeric
    // Qty. Columns start more than 120 apart, so 60 tells one heading from the other.
    EXPECT_LT(std::abs(arrow.left - label.left), 60) << "the arrow is beside its own label";
  }
}

TEST(DataTableTest, ColumnsLineUpAtTheirStartOrForNumbersAtTheirEnd) {
  WidgetTester t({.size = {600, 400}});
  SortingOwner owner;
  t.pumpWidget(owner.build());
  Rect name = rectOf(t, find::text("Name")), qty = rectOf(t, find::text("Qty"));
  for (const char* fruit : {"Apple", "Banana", "Cherry"})
    EXPECT_DOUBLE_EQ(rectOf(t, find::text(fruit)).left, name.left) << fruit;
  for (const char* n : {"12", "7", "2"}) {
    Rect r = rectOf(t, find::text(n));
    // Numbers of one and two digits differ in width, so their right edges agree only if the cells
    // are aligned at the end.
    EXPECT_DOUBLE_EQ(r.left + r.width, qty.left + qty.width) << n;
  }
  // Rows are the data row height, under the heading's.
  Rect first = rectOf(t, find::text("Banana")), second = rectOf(t, find::text("Cherry"));
  // Unsorted, Banana and Cherry are the first two rows, one default row height apart.
  EXPECT_DOUBLE_EQ(second.top - first.top, 48);
  // With a heading of 56 and rows of 48, the centres are at 28 and 80, so the tops differ by about
  // 52.
  EXPECT_GT(first.top, name.top + 40);
}

// Eight columns of 120 in a 500-wide window: most of them are out of view.
Widget WideTable(std::shared_ptr<ScrollController> vertical,
                 std::shared_ptr<ScrollController> horizontal, int fixed = 1) {
  // With the default spacing the table is 8 * 120 + 7 * 56 + 2 * 24 = 1400 wide, of which a fixed
  // first column takes 120 + 24 + 28 = 172.
  std::vector<DataColumn> columns;
  for (int c = 0; c < 8; ++c) columns.push_back({.label = Text("C" + std::to_string(c))});
  return App({.home = DataTable(
                  {.columns = columns,
                   .fixedLeftColumns = fixed,
                   .verticalController = vertical,
                   .horizontalController = horizontal,
                   .rowCount = 60,
                   .rowBuilder = [](int r) {
                     // No row is selectable, so the checkbox column stays away and column 0 starts
                     // at the table's left edge.
                     DataRow row;
                     for (int c = 0; c < 8; ++c)
                       row.cells.push_back({Text("R" + std::to_string(r) + " C" + std::to_string(c))});
                     return row;
                   }})});
}

TEST(DataTableTest, TheFixedColumnStaysWhileTheOthersScrollSideways) {
  WidgetTester t({.size = {500, 400}, .strictTaps = true});
  auto vertical = ScrollController::create();
  auto horizontal = ScrollController::create();
  t.pumpWidget(WideTable(vertical, horizontal));
  // These positions are taken before any scrolling and serve as the baseline for the checks that
  // follow.
  const Rect fixedCell = rectOf(t, find::text("R2 C0"));
  const Rect fixedHeading = rectOf(t, find::text("C0"));
  const Rect cell = rectOf(t, find::text("R2 C3"));
  const Rect heading = rectOf(t, find::text("C3"));
  // The scrolling part is 1400 - 172 = 1228 wide in a view of 500 - 172 = 328, which leaves about
  // 900 to scroll.
  EXPECT_GT(horizontal->maxScrollExtent(), 500);

  horizontal->jumpTo(150);
  t.pump();
  // The whole rectangle is compared: the fixed cell may move neither sideways nor down.
  EXPECT_EQ(rectOf(t, find::text("R2 C0")), fixedCell);
  EXPECT_EQ(rectOf(t, find::text("C0")), fixedHeading);
  EXPECT_DOUBLE_EQ(rectOf(t, find::text("R2 C3")).left, cell.left - 150);
  EXPECT_DOUBLE_EQ(rectOf(t, find::text("C3")).left, heading.left - 150);
  // What scrolls goes under the fixed column, not over it: a pointer there reaches the fixed cell.
  t.tap(find::text("R2 C0"));

  // Both sides scroll down together: a row stays one line.
  vertical->jumpTo(5 * 48);
  t.pump();
  // Row 9 starts at 56 + 9 * 48 = 488, below the 400-high window; scrolled by 240 it stands at
  // 248, in view on both sides.
  EXPECT_DOUBLE_EQ(rectOf(t, find::text("R9 C0")).top, rectOf(t, find::text("R9 C3")).top);
  EXPECT_DOUBLE_EQ(rectOf(t, find::text("R9 C0")).left, fixedCell.left);

  // Dragging sideways over the rows scrolls the same way.
  double before = horizontal->offset();
  t.drag(find::text("R9 C3"), {-100, 0});
  // Only half of the 100 dragged is required, so the test does not depend on how much movement
  // goes into recognising the drag.
  EXPECT_GT(horizontal->offset(), before + 50);
  EXPECT_DOUBLE_EQ(rectOf(t, find::text("R9 C0")).left, fixedCell.left);
  // Uses the offset actually reached, so the cell must match the controller exactly whatever the
  // drag added up to.
  EXPECT_DOUBLE_EQ(rectOf(t, find::text("R9 C3")).left, cell.left - horizontal->offset());
}

TEST(DataTableTest, WithoutFixedColumnsTheFirstColumnScrollsToo) {
  WidgetTester t({.size = {500, 400}});
  auto horizontal = ScrollController::create();
  // The null vertical controller makes the table fall back on its own, while the test keeps hold
  // of the horizontal one.
  t.pumpWidget(WideTable(nullptr, horizontal, 0));
  const Rect first = rectOf(t, find::text("R2 C0"));
  horizontal->jumpTo(100);
  t.pump();
  EXPECT_DOUBLE_EQ(rectOf(t, find::text("R2 C0")).left, first.left - 100);
}

// Three selectable rows owned by the test.
struct SelectingOwner {
  // Indexes of the selected rows; the row callbacks change it and the next build reads it back.
  std::set<int> selected;
  bool withSelectAll = false;
  std::vector<bool> selectAllCalls;

  Widget build() {
    return App({.home = StatefulBuilder({.builder = [this](BuildContext&, const StateSetter& set) {
      std::vector<DataRow> rows;
      for (int i = 0; i < 3; ++i)
        rows.push_back({.selected = selected.count(i) > 0,
                        .onSelectChanged =
                            [this, set, i](bool on) {
                              set([&] { on ? (void)selected.insert(i) : (void)selected.erase(i); });
                            },
                        .cells = {{Text("Row " + std::to_string(i))}}});
      // Left empty unless asked for, because the table takes a non-empty onSelectAll as the sign
      // not to tell the rows.
      std::function<void(bool)> all;
      // Only records the value and leaves selected alone, so a test can see whether a row's own
      // callback ran as well.
      if (withSelectAll) all = [this](bool v) { selectAllCalls.push_back(v); };
      return DataTable({.columns = {{.label = Text("Name")}}, .onSelectAll = all, .rows = rows});
    }})});
  }
};

TEST(DataTableTest, TheHeadingCheckboxShowsAndSetsTheSelectionOfAllRows) {
  struct Case {
    std::set<int> selected;
    std::optional<bool> heading;
    std::set<int> afterHeadingTap;
  };
  // From {1} the heading shows the dash and a tap asks for true, so rows 0 and 2 are told; from
  // all three it asks for false and each row is erased.
  const Case cases[] = {
      {{}, false, {0, 1, 2}},
      {{1}, std::nullopt, {0, 1, 2}},
      {{0, 1, 2}, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected.size());
    WidgetTester t({.size = {600, 400}});
    SelectingOwner owner{.selected = c.selected};
    t.pumpWidget(owner.build());
    // One checkbox in the heading and one for each of the three rows; the heading's comes first,
    // so row i is at index i + 1.
    ASSERT_EQ(t.count(find::byKind("Toggle")), 4u);
    EXPECT_EQ(t.props<ToggleProps>(find::byKind("Toggle").first()).value, c.heading);
    t.tap(find::byKind("Toggle").first());
    EXPECT_EQ(owner.selected, c.afterHeadingTap);
  }
}

TEST(DataTableTest, RowsAreSelectedByTheirCheckboxOrATapAnywhereOnThem) {
  WidgetTester t({.size = {600, 400}});
  SelectingOwner owner;
  t.pumpWidget(owner.build());
  t.tap(find::text("Row 1"));
  EXPECT_EQ(owner.selected, (std::set<int>{1}));
  EXPECT_EQ(t.props<ToggleProps>(find::byKind("Toggle").at(2)).value, true);
  t.tap(find::byKind("Toggle").at(3));
  EXPECT_EQ(owner.selected, (std::set<int>{1, 2}));
  // Now reports false: the earlier changes rebuilt the rows, so this tap runs a closure that knows
  // row 1 is selected.
  t.tap(find::text("Row 1"));
  EXPECT_EQ(owner.selected, (std::set<int>{2}));
}

TEST(DataTableTest, AnOnSelectAllTakesTheHeadingTapInsteadOfTheRows) {
  WidgetTester t({.size = {600, 400}});
  SelectingOwner owner{.selected = {0}, .withSelectAll = true};
  t.pumpWidget(owner.build());
  t.tap(find::byKind("Toggle").first());
  // One of three rows selected is the dash, which asks for true, and the callback hears it once
  // for the whole table.
  EXPECT_EQ(owner.selectAllCalls, (std::vector<bool>{true}));
  EXPECT_EQ(owner.selected, (std::set<int>{0}));
}

TEST(DataTableTest, ATappableCellTakesTheTapFromItsRow) {
  WidgetTester t({.size = {600, 400}});
  int cellTaps = 0, rowChanges = 0;
  t.pumpWidget(App({.home = DataTable(
                        {.columns = {{.label = Text("Name")}, {.label = Text("Link")}},
                         .rows = {{.onSelectChanged = [&](bool) { ++rowChanges; },
                                   .cells = {{Text("Ann")}, {Text("open"), [&] { ++cellTaps; }}}}}})}));
  // The cell's own detector lies inside the row's, and only the inner one may answer; the plain
  // cell tapped next leaves the tap to the row.
  t.tap(find::text("open"));
  EXPECT_EQ(cellTaps, 1);
  EXPECT_EQ(rowChanges, 0);
  t.tap(find::text("Ann"));
  EXPECT_EQ(rowChanges, 1);
}

TEST(DataTableTest, LazyRowsAreBuiltOnlyNearTheViewUpToTheLastOne) {
  WidgetTester t({.size = {800, 600}});
  auto vertical = ScrollController::create();
  // An ordered set, so its last and first elements are the highest and lowest rows the builder was
  // asked for.
  std::set<int> built;
  std::vector<DataColumn> columns;
  for (int c = 0; c < 8; ++c) columns.push_back({.label = Text("C" + std::to_string(c))});
  t.pumpWidget(App({.home = DataTable({.columns = columns,
                                       .fixedLeftColumns = 1,
                                       .verticalController = vertical,
                                       .rowCount = 5000,
                                       .rowBuilder = [&](int r) {
                                         built.insert(r);
                                         // A callback that does nothing is enough to make the rows
                                         // selectable, which brings up the heading checkbox read
                                         // below.
                                         DataRow row{.onSelectChanged = [](bool) {}};
                                         for (int c = 0; c < 8; ++c)
                                           row.cells.push_back({Text(std::to_string(r) + "/" +
                                                                     std::to_string(c))});
                                         return row;
                                       },
                                       .selectedRowCount = 2})}));
  // About 11 rows of 48 fit in the 544 under the heading; 40 leaves room for rows the list builds
  // beyond the view.
  EXPECT_LT(*built.rbegin(), 40);
  // Some of the lazy rows selected: the heading shows the dash.
  EXPECT_EQ(t.props<ToggleProps>(find::byKind("Toggle").first()).value, std::nullopt);

  built.clear();
  vertical->jumpTo(vertical->maxScrollExtent());
  t.pump();
  // The extent is read again after a layout, so the test ends at the bottom even if the first jump
  // changed it.
  vertical->jumpTo(vertical->maxScrollExtent());
  t.pump();
  EXPECT_TRUE(t.exists(find::text("4999/0")));
  // The last column lies out of view to the right but is found all the same, as a row is built
  // with all its columns.
  EXPECT_TRUE(t.exists(find::text("4999/7")));
  EXPECT_DOUBLE_EQ(rectOf(t, find::text("4999/0")).top, rectOf(t, find::text("4999/7")).top);
  EXPECT_LE(rectOf(t, find::text("4999/0")).top + rectOf(t, find::text("4999/0")).height, 600);
  // Neither jump may build the rows passed over. It also shows that scrolling does not rebuild the
  // table, since a build asks for row 0 to see whether rows are selectable.
  EXPECT_GT(*built.begin(), 4900);
}

}  // namespace
}  // namespace ui
