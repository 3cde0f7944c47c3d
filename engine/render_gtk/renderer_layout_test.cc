// Layout primitives: constrained boxes, flex lines, transforms, containers, stacks, wraps and
// fades.
#include "engine/render_gtk/renderer_test_fixture.h"

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "engine/core/animation.h"
#include "engine/core/builders.h"
#include "engine/render_gtk/layout_box.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/text.h"

namespace ui::render_gtk {
namespace {

TEST_F(RendererTest, MaximumWidthHoldsAndTheBoxIsCentred) {
  // Sixty letters without a space come first, so keeping to the limit takes more than breaking
  // lines at spaces. The words after them can wrap normally.
  std::string longText(60, 'x');
  for (int i = 0; i < 8; ++i) longText += " words that wrap";
  embedder_->run(
      Center(ConstrainedBox({.constraints = {.maxWidth = 200}, .child = Text(longText)})));
  // A resize is a request that takes effect later, so the loop below waits for the host to become
  // 600 wide, sleeping 10 ms a round for at most 50 rounds.
  gtk_window_resize(GTK_WINDOW(window_), 600, 400);
  GtkWidget* label = nullptr;
  GtkAllocation a{};
  for (int i = 0; i < 50; ++i) {
    settle();
    label = labelWithText(host_, longText);
    if (label) gtk_widget_get_allocation(label, &a);
    // A widget without an allocation yet reports a width of 1, hence the test for more than 1.
    if (label && gtk_widget_get_allocated_width(host_) == 600 && a.width > 1) break;
    g_usleep(10000);
  }
  ASSERT_NE(label, nullptr);
  EXPECT_LE(a.width, 200);
  // The lower bound shows that the text uses the room it is given and has not shrunk to a narrow
  // column.
  EXPECT_GT(a.width, 100);
  int left = 0, top = 0;
  gtk_widget_translate_coordinates(label, host_, 0, 0, &left, &top);
  // The middle of a 600 wide host is 300; the tolerance covers the halves lost in integer
  // division.
  EXPECT_NEAR(left + a.width / 2, 300, 2);
}

// The list belongs to the caller but the widgets in it do not, so g_list_free releases just the
// list. The argument must be a GtkContainer.
std::vector<GtkWidget*> childrenOf(GtkWidget* w) {
  std::vector<GtkWidget*> out;
  GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
  for (GList* k = kids; k; k = k->next) out.push_back(GTK_WIDGET(k->data));
  g_list_free(kids);
  return out;
}

// Fixed children keep their natural width; the rest of the row is shared by flex factor, whatever
// the flex children's own content asks for.
TEST_F(RendererTest, FlexSharesTheRoomByFlexFactor) {
  // In a host 400 wide, 360 pixels remain after the fixed 40. The factors add up to 1 + 1 + 2 + 1
  // = 5, so one share is 72 and the child with factor 2 gets 144.
  embedder_->run(Row({.children = {
                          SizedBox({.width = 40.0}),
                          Expanded({.child = Text("M")}),
                          Expanded({.child = Text("Wednesday, the long one")}),
                          Expanded({.flex = 2, .child = Text("x")}),
                          Flexible({.child = Text("ab")}),
                      }}));
  settleLayout();
  // The row is the host's one child, and its cells are expected in the order in which the children
  // were given.
  auto kids = childrenOf(host_);
  ASSERT_EQ(kids.size(), 1u);
  auto cells = childrenOf(kids[0]);
  ASSERT_EQ(cells.size(), 5u);
  std::vector<int> w;
  for (GtkWidget* c : cells) w.push_back(gtk_widget_get_allocated_width(c));
  // The loose child is compared with what GTK says it would like, as the width of its text depends
  // on the font.
  int abNatural = 0;
  gtk_widget_get_preferred_width(cells[4], nullptr, &abNatural);
  EXPECT_EQ(w[0], 40);
  EXPECT_EQ(w[4], abNatural) << "a loose child stays at its own width within its share";
  EXPECT_NEAR(w[1], w[2], 1) << "equal flex, equal width";
  // Twice a rounded width can be off by more than the width itself, so the tolerance is doubled as
  // well.
  EXPECT_NEAR(w[3], 2 * w[1], 2);
  EXPECT_NEAR(w[1], (400 - 40) / 5, 1) << "the loose child's share is kept for it, not handed on";
}

// Across a line, children sit where the cross alignment says at their own size, unless they ask
// for all the room (an infinite size), which they get.
TEST_F(RendererTest, AChildAskingForAllTheRoomAcrossALineGetsIt) {
  for (bool vertical : {true, false}) {
    SCOPED_TRACE(vertical ? "column" : "row");
    // Unbounded across the line and 10 along it, so the child leaves room for its sibling.
    Widget filling = vertical ? SizedBox({.width = kUnbounded, .height = 10.0})
                              : SizedBox({.width = 10.0, .height = kUnbounded});
    std::vector<Widget> kids = {filling, Text("own size")};
    Widget line = vertical ? Column({.children = kids}) : Row({.children = kids});
    embedder_->run(line);
    settleLayout();
    GtkWidget* label = labelWithText(host_, "own size");
    ASSERT_NE(label, nullptr);
    // The label may have wrappers around it, so the search climbs until it meets a layout box,
    // which is taken as the line itself.
    GtkWidget* box = gtk_widget_get_parent(label);
    while (box && !UI_IS_LAYOUT_BOX(box)) box = gtk_widget_get_parent(box);
    ASSERT_NE(box, nullptr);
    auto cells = childrenOf(box);
    ASSERT_EQ(cells.size(), 2u);
    // The extent across the line: width in a column, height in a row.
    auto across = [vertical](GtkWidget* w) {
      return vertical ? gtk_widget_get_allocated_width(w) : gtk_widget_get_allocated_height(w);
    };
    EXPECT_EQ(across(cells[0]), across(box));
    // The sibling must stay smaller than the line. Without this check, stretching both children
    // would pass too.
    EXPECT_LT(across(cells[1]), across(box));
  }
}

// Starts from the parent, so passing a layout box gives the next one further out; the test below
// gets from a row to its column that way. A null widget, or one with no such box above it, gives
// null.
GtkWidget* layoutBoxAbove(GtkWidget* w) {
  GtkWidget* box = w ? gtk_widget_get_parent(w) : nullptr;
  while (box && !UI_IS_LAYOUT_BOX(box)) box = gtk_widget_get_parent(box);
  return box;
}

// In a centring column a row of the largest main size takes the column's width (its own children
// place themselves in it) and a row of its own width sits in the middle; an update of the rows
// keeps both where the column put them.
TEST_F(RendererTest, RowsInAColumnFillItOrSitCentredAlsoAfterAnUpdate) {
  // The builder captures this by reference and reads it on each build, so a new value shows after
  // the next rebuild.
  std::string value = "12m";
  // Filled in by the first build and callable from then on.
  StateSetter setRows;
  embedder_->run(StatefulBuilder({.builder = [&](BuildContext&, const StateSetter& set) {
    setRows = set;
    return Column(
        {.children = {
             Row({.children = {Expanded({.child = Text("label")}), Text(value)}}),
             Row({.mainAxisSize = MainAxisSize::min, .children = {Text("own width " + value)}})}});
  }}));
  // The same checks run twice. In the second round the label is looked up with the new value, so
  // finding it also proves that the update reached the screen.
  for (const char* when : {"first frame", "after an update"}) {
    SCOPED_TRACE(when);
    settleLayout();
    GtkWidget* full = layoutBoxAbove(labelWithText(host_, "label"));
    GtkWidget* own = layoutBoxAbove(labelWithText(host_, "own width " + value));
    ASSERT_NE(full, nullptr);
    ASSERT_NE(own, nullptr);
    GtkWidget* column = layoutBoxAbove(full);
    // Both rows must have the same box above them, or the positions below would be measured
    // against different parents.
    ASSERT_EQ(column, layoutBoxAbove(own));
    const int width = gtk_widget_get_allocated_width(column);
    EXPECT_EQ(gtk_widget_get_allocated_width(full), width);
    int left = 0, top = 0;
    gtk_widget_translate_coordinates(own, column, 0, 0, &left, &top);
    // Far narrower than the column: a row stretched to the full width would also have its middle
    // in the right place.
    EXPECT_LT(gtk_widget_get_allocated_width(own), width / 2);
    EXPECT_NEAR(left + gtk_widget_get_allocated_width(own) / 2, width / 2, 2);
    // Changed before the setter runs, so the rebuild reads "13m". After the second round this
    // repeats the same value and nothing more is checked.
    value = "13m";
    setRows([] {});
  }
}

TEST_F(RendererTest, TransformMovesTheChildByPixelsAndFractions) {
  struct Case {
    Offset translate, fraction;
    double dxPerWidth, dx, dy;  // expected move: dxPerWidth * host width + dx, dy
  };
  // The two kinds of move add up. In the last case a host 400 wide gives 0.25 * 400 - 20 = 80.
  const Case cases[] = {
      {{0, 0}, {0, 0}, 0, 0, 0},
      {{30, 10}, {0, 0}, 0, 30, 10},
      {{0, 0}, {0.5, 0}, 0.5, 0, 0},
      {{-20, 0}, {0.25, 0}, 0.25, -20, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.translate.dx) + "," + std::to_string(c.fraction.dx));
    // The child aligns its label to the top left, so without a transform the label sits at 0, 0
    // and its place is the move itself.
    embedder_->run(
        Transform({.translate = c.translate,
                   .fractionalTranslate = c.fraction,
                   .child = Align({.alignment = Alignments::topLeft, .child = Text("moved")})}));
    settleLayout();
    int x = 0, y = 0;
    GtkWidget* label = labelWithText(host_, "moved");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(gtk_widget_translate_coordinates(label, host_, 0, 0, &x, &y));
    int width = gtk_widget_get_allocated_width(host_);
    // Worked out from the host's actual width, because the fraction is of the child's size and the
    // child fills the host.
    EXPECT_NEAR(x, c.dxPerWidth * width + c.dx, 1);
    EXPECT_NEAR(y, c.dy, 1);
  }
}

TEST_F(RendererTest, ContainersPaintTheirDecoration) {
  // The colour comes either directly or through a decoration, and each case sets exactly one of
  // the two; the choice of the wanted colour below relies on that.
  const ContainerProps cases[] = {
      {.color = Color(0xffcc0000), .width = 60.0, .height = 30.0},
      {.decoration = BoxDecoration{.color = Color(0xff0000cc)}, .width = 60.0, .height = 30.0},
      // A maximum size puts the container in a limit box: it still paints.
      {.color = Color(0xff00cc00),
       .constraints =
           BoxConstraints{.minWidth = 60, .maxWidth = 80, .minHeight = 30, .maxHeight = 40}},
  };
  for (const auto& c : cases) {
    embedder_->run(Align({.alignment = Alignments::topLeft, .child = Container(c)}));
    settleLayout();
    GtkWidget* box = embedder_->renderer().widgetFor(idOf<ContainerProps>());
    ASSERT_NE(box, nullptr);
    Color want = c.decoration ? *c.decoration->color : *c.color;
    // The point 20, 10 lies inside even the smallest size allowed here, 60 by 30.
    EXPECT_EQ(drawnAt(window_, box, 20, 10), want.argb & 0xffffff);
  }
}

// Where a labelled box landed inside the one layout box on screen.
struct Box {
  // Whole pixels, with x and y measured from the layout box's top left.
  int x, y, width, height;
  bool operator==(const Box&) const = default;
};
// Lets gtest print a mismatch in readable form, such as "10,20 50x30".
std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << b.x << "," << b.y << " " << b.width << "x" << b.height;
}

// Where widget is inside box; none when the two are not in one window.
std::optional<Box> placedIn(GtkWidget* box, GtkWidget* widget) {
  int x = 0, y = 0;
  if (!gtk_widget_translate_coordinates(widget, box, 0, 0, &x, &y)) return std::nullopt;
  // The size is the widget's own allocation; just the position depends on the box.
  return Box{x, y, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget)};
}

// A size left empty leaves that axis to the parent. The text serves as a handle: the tests find
// the label by it and take the label's allocation for the box's.
Widget labelled(const std::string& text, std::optional<double> width,
                std::optional<double> height) {
  return SizedBox({.width = width, .height = height, .child = Text(text)});
}

TEST_F(RendererTest, StackPlacesChildrenByTheirEdgesAndSizes) {
  struct Case {
    const char* what;
    StackProps stack;
    Box expected;
  };
  // A 300x200 stack: its first, unplaced child gives the size.
  auto stack = [](StackFit fit, Alignment alignment, Widget child) {
    return StackProps{.alignment = alignment,
                      .fit = fit,
                      .children = {SizedBox({.width = 300.0, .height = 200.0}), child}};
  };
  // Right and bottom edges count back from 300x200: x = 300 - 10 - 40 = 250, y = 200 - 20 - 25 =
  // 155. Two opposite sides fix the width: 300 - 5 - 15 = 280. Centring halves the free room: (300
  // - 100) / 2 = 100 and (200 - 50) / 2 = 75. Expand overrides the child's own 100x50.
  const Case cases[] = {
      {"left top",
       stack(StackFit::loose, Alignments::topLeft,
             Positioned({.left = 10, .top = 20, .child = labelled("c", 50, 30)})),
       {10, 20, 50, 30}},
      {"right bottom sized",
       stack(StackFit::loose, Alignments::topLeft,
             Positioned({.right = 10,
                         .bottom = 20,
                         .width = 40,
                         .height = 25,
                         .child = labelled("c", {}, {})})),
       {250, 155, 40, 25}},
      {"both sides",
       stack(StackFit::loose, Alignments::topLeft,
             Positioned({.left = 5, .top = 0, .right = 15, .child = labelled("c", {}, 30)})),
       {5, 0, 280, 30}},
      {"unplaced centred",
       stack(StackFit::loose, Alignments::center, labelled("c", 100, 50)),
       {100, 75, 100, 50}},
      {"unplaced at the end",
       stack(StackFit::loose, Alignments::bottomRight, labelled("c", 100, 50)),
       {200, 150, 100, 50}},
      {"expand",
       stack(StackFit::expand, Alignments::center, labelled("c", 100, 50)),
       {0, 0, 300, 200}},
      {"placed on one axis, aligned on the other",
       stack(StackFit::loose, Alignments::center,
             Positioned({.top = 8, .child = labelled("c", 60, 20)})),
       {120, 8, 60, 20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Aligning to the top left lets the stack take its own size, so the 300x200 checked below
    // comes from its first child and not from the host.
    embedder_->run(Align({.alignment = Alignments::topLeft, .child = Stack(c.stack)}));
    settleLayout();
    GtkWidget* box = only(UI_TYPE_LAYOUT_BOX);
    GtkWidget* label = labelWithText(host_, "c");
    ASSERT_TRUE(box && label);
    auto placed = placedIn(box, label);
    // Checked before it is dereferenced, as an empty optional has no value to compare.
    ASSERT_TRUE(placed.has_value());
    EXPECT_EQ(*placed, c.expected);
    // The second child, wherever it is placed, must not change the stack's size.
    EXPECT_EQ(gtk_widget_get_allocated_width(box), 300);
    EXPECT_EQ(gtk_widget_get_allocated_height(box), 200);
  }
}

TEST_F(RendererTest, WrapBreaksChildrenIntoRunsByTheirWidths) {
  struct Case {
    const char* what;
    Axis direction;
    Size room;
    std::vector<Box> expected;  // of children "0", "1", ...
    // Defaults to start, so cases that do not test alignment leave it out.
    WrapAlignment alignment = WrapAlignment::start;
  };
  // The widest case allows 600 pixels, so the window has to be wider than that.
  gtk_window_resize(GTK_WINDOW(window_), 700, 400);
  // Three children with gaps take 3 * 100 + 2 * 10 = 320 of 350 and a fourth would need 430, so it
  // starts a run at y = 20 + 5 = 25. Centred, the runs leave 30 and 140 free and begin at 15 and
  // 70. In columns, two children fill exactly 20 + 10 + 20 = 50, which still fits, and the next
  // column starts at 100 + 5 = 105.
  const Case cases[] = {
      {"three to a run",
       Axis::horizontal,
       {350, 300},
       {{0, 0, 100, 20},
        {110, 0, 100, 20},
        {220, 0, 100, 20},
        {0, 25, 100, 20},
        {110, 25, 100, 20}}},
      {"three to a run, centred",
       Axis::horizontal,
       {350, 300},
       {{15, 0, 100, 20},
        {125, 0, 100, 20},
        {235, 0, 100, 20},
        {70, 25, 100, 20},
        {180, 25, 100, 20}},
       WrapAlignment::center},
      {"three to a run, at the end",
       Axis::horizontal,
       {350, 300},
       {{30, 0, 100, 20},
        {140, 0, 100, 20},
        {250, 0, 100, 20},
        {140, 25, 100, 20},
        {250, 25, 100, 20}},
       WrapAlignment::end},
      {"one to a run",
       Axis::horizontal,
       {150, 300},
       {{0, 0, 100, 20}, {0, 25, 100, 20}, {0, 50, 100, 20}, {0, 75, 100, 20}, {0, 100, 100, 20}}},
      {"all in one run",
       Axis::horizontal,
       {600, 300},
       {{0, 0, 100, 20},
        {110, 0, 100, 20},
        {220, 0, 100, 20},
        {330, 0, 100, 20},
        {440, 0, 100, 20}}},
      {"columns",
       Axis::vertical,
       {400, 50},
       {{0, 0, 100, 20},
        {0, 30, 100, 20},
        {105, 0, 100, 20},
        {105, 30, 100, 20},
        {210, 0, 100, 20}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Widget> kids;
    // The expected list also sets the number of children, and a child's index is its label.
    for (std::size_t i = 0; i < c.expected.size(); ++i)
      kids.push_back(labelled(std::to_string(i), 100, 20));
    // The room is a maximum: the wrap's natural width is all its children in one run.
    embedder_->run(Align({.alignment = Alignments::topLeft,
                          .child = ConstrainedBox({.constraints = {.maxWidth = c.room.width,
                                                                   .maxHeight = c.room.height},
                                                   .child = Wrap({.direction = c.direction,
                                                                  .spacing = 10,
                                                                  .runSpacing = 5,
                                                                  .alignment = c.alignment,
                                                                  .children = kids})})}));
    settleLayout();
    GtkWidget* box = only(UI_TYPE_LAYOUT_BOX);
    ASSERT_NE(box, nullptr);
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      GtkWidget* label = labelWithText(host_, std::to_string(i));
      ASSERT_NE(label, nullptr);
      auto placed = placedIn(box, label);
      ASSERT_TRUE(placed.has_value());
      // Exact, without a tolerance: these sizes and gaps are whole numbers and the free space
      // halves evenly.
      EXPECT_EQ(*placed, c.expected[i]) << "child " << i;
    }
  }
}

// Exercises the GTK container on its own, with neither the fixture nor an embedder, so the test
// initialises GTK itself.
TEST(WrapBoxTest, AlignmentSharesTheRunsFreeSpace) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  struct Case {
    WrapAlign alignment;
    std::vector<int> xs;  // two 100-wide children in a 400-wide box, 10 apart
  };
  // Two children and the gap take 210 of 400, leaving 190. Around gives a quarter at each outer
  // edge: 47.5, then 47.5 + 100 + 10 + 95 = 252.5. Evenly gives thirds: 63.3, then 63.3 + 100 + 10
  // + 63.3 = 236.7. The list holds these rounded.
  const Case cases[] = {
      {WrapAlign::start, {0, 110}},        {WrapAlign::end, {190, 300}},
      {WrapAlign::center, {95, 205}},      {WrapAlign::spaceBetween, {0, 300}},
      {WrapAlign::spaceAround, {48, 253}}, {WrapAlign::spaceEvenly, {63, 237}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.alignment));
    GtkWidget* box = newWrapBox();
    // A new widget has a floating reference and this one gets no parent to take it over, so the
    // test owns the box until the unref at the end of the round.
    g_object_ref_sink(box);
    setWrapLayout(box, {.spacing = 10, .alignment = c.alignment});
    std::vector<GtkWidget*> kids;
    for (int i = 0; i < 2; ++i) {
      GtkWidget* k = gtk_label_new("");
      gtk_widget_set_size_request(k, 100, 20);
      // GTK 3 widgets start hidden, and hidden children are normally left out of layout.
      gtk_widget_show(k);
      gtk_container_add(GTK_CONTAINER(box), k);
      kids.push_back(k);
    }
    gtk_widget_show(box);
    int min = 0, nat = 0;
    // GTK expects a widget's preferred size to be asked for before it is allocated, so both
    // queries run although their results are not used.
    gtk_widget_get_preferred_width(box, &min, &nat);
    gtk_widget_get_preferred_height_for_width(box, 400, &min, &nat);
    // With the box at 0, 0 a child's allocation is also its offset within the box.
    GtkAllocation a{0, 0, 400, 20};
    gtk_widget_size_allocate(box, &a);
    for (std::size_t i = 0; i < kids.size(); ++i) {
      GtkAllocation k;
      gtk_widget_get_allocation(kids[i], &k);
      // Shares such as 47.5 fall between pixels, so either neighbour is accepted.
      EXPECT_NEAR(k.x, c.xs[i], 1) << "child " << i;
    }
    g_object_unref(box);
  }
}

TEST_F(RendererTest, AnimationsRepaintTheirWidgetsWithoutLayingOutTheRest) {
  // One controller drives both opacity and scale, so every tick touches two properties that must
  // not cause a layout.
  auto c = std::make_shared<AnimationController>(
      AnimationControllerOptions{.duration = std::chrono::milliseconds(300)});
  embedder_->run(
      Column({.children = {
                  Text("still"),
                  FadeTransition({.opacity = c,
                                  .child = ScaleTransition({.scale = c, .child = Text("moving")})}),
                  Text("below")}}));
  settleLayout();
  // Remembered so the loop can ask for the same id on every round and notice if the widget was
  // replaced.
  std::uint64_t fadeId = idOf<OpacityProps>();
  GtkWidget* fade = embedder_->renderer().widgetFor(fadeId);
  GtkWidget* column = embedder_->renderer().widgetFor(idOf<FlexProps>());
  ASSERT_TRUE(fade && column);
  int layouts = 0;
  // The unary plus turns the lambda into a plain function pointer, which G_CALLBACK can cast. It
  // can capture nothing, so the counter comes in through the user data.
  auto onAllocate = +[](GtkWidget*, GdkRectangle*, gpointer count) { ++*static_cast<int*>(count); };
  // Connected after the first layout has settled, so the count starts from zero for the animation.
  // The column holds the animated child, so a layout pass that reallocates it would be seen here.
  gulong handler = g_signal_connect(column, "size-allocate", G_CALLBACK(onAllocate), &layouts);

  // A set, so rounds that see the same opacity twice do not count as separate frames.
  std::set<double> seen;
  (void)c->forward();
  // Ends when the fade is complete. The limit of 400 rounds of at least 5 ms allows two seconds or
  // more for a 300 ms animation, so a stuck one fails below instead of hanging.
  for (int i = 0; i < 400 && gtk_widget_get_opacity(fade) < 1; ++i) {
    settle();
    seen.insert(gtk_widget_get_opacity(fade));
    EXPECT_EQ(embedder_->renderer().widgetFor(fadeId), fade);  // the same widget, repainted
    g_usleep(5000);
  }
  // The handler writes to a local variable, so it has to be gone before the test returns.
  g_signal_handler_disconnect(column, handler);
  EXPECT_DOUBLE_EQ(gtk_widget_get_opacity(fade), 1);
  EXPECT_GT(seen.size(), 3u) << "frames between the start and the end";
  // Read after the animation has ended, so it covers the whole run and not just one frame.
  EXPECT_EQ(layouts, 0) << "opacity and scale need no new layout";
}

}  // namespace
}  // namespace ui::render_gtk
