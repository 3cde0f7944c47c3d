// Layout, painting and hit testing of real widget trees, headless.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "engine/core/navigator.h"
#include "engine/layout/boxes.h"
#include "engine/layout/frame_layout.h"
#include "engine/layout/paragraph.h"
#include "engine/layout/render_tree.h"
#include "engine/layout/viewport.h"
#include "engine/testing/widget_tester.h"
#include "engine/layout/control_boxes.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/drag.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/material.h"
#include "engine/widgets/slider.h"
#include "engine/widgets/tabs.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/segmented_button.h"
#include "engine/widgets/tooltip.h"

namespace ui {
namespace {

// A tester whose frames are laid out by the engine (its own render tree), with lookups of boxes.
class Laid {
 public:
  // Strict taps are on unless a test passes false: a tap on a target that has no size, is covered,
  // or lies outside the window or its scroll view then throws std::logic_error instead of running
  // the handler. The default window of 400 x 300 is where many expected numbers below come from,
  // such as 150 for the vertical middle.
  explicit Laid(Size window = {400, 300}, bool strictTaps = true)
      : t(TesterOptions{.size = window, .strictTaps = strictTaps}) {}

  // Can be called again in the same test to swap the screen on one tester, which is how the
  // overflow test checks that a later layout clears what an earlier one reported.
  void pump(Widget w) { t.pumpWidget(std::move(w)); }
  // A frame: build, lay out, and build again while a lazy list asks for rows.
  void settle() { t.pump(); }
  // Goes from finder to element to render box. The reference points into the render tree, which
  // drops the boxes of removed widgets, so keep it across frames only where the widget itself
  // stays.
  RenderBox& box(const Finder& f) {
    // An element without a box gives null here. Throwing with the finder's description ends the
    // test with a message that names the lookup, where a dereference would crash the whole test
    // program.
    auto* b = EngineLayout::of(t.binding())->boxOf(t.findOne(f));
    if (!b) throw std::logic_error("no box for " + f.description);
    return *b;
  }
  // In window coordinates, and read afresh on each call. After changing a notifier, call settle()
  // first, or the answer is still that of the last frame.
  Rect rect(const std::string& key) { return box(find::byKey(ValueKey(key))).globalRect(); }

  // Must stay declared before tree: members are initialised in the order they are declared, and
  // the initialiser of tree calls t.binding(), which needs a constructed tester.
  WidgetTester t;
  // Bound once, to the tree of the layout that was in place at construction. A test that installs
  // another layout with setFrameLayout has to read that layout's own tree() instead, as the test
  // with two layouts does.
  RenderTree& tree = EngineLayout::of(t.binding())->tree();
};

// The key sits on the SizedBox itself, so rect(key) gives the size the parent allowed, which need
// not be w x h: a box 10 wide in a stretched column measures 400, and one 300 wide in a wrap of
// 250 measures 250.
Widget Box(const char* key, double w, double h) {
  return SizedBox({.key = ValueKey(key), .width = w, .height = h});
}

// The root widget fills the 400 x 300 window, so a bare Row is 300 tall and its centred children
// sit around y 150. Expected boxes are written in window coordinates.
TEST(FlexLayout, ChildrenShareTheMainAxisByFlexAndAlignOnTheCrossAxis) {
  // The widget is made by a function and not stored, so it is built inside the loop, after the
  // tester of its own case exists.
  struct Case {
    const char* name;
    std::function<Widget()> build;
    std::vector<std::pair<const char*, Rect>> expected;
  };
  const Case cases[] = {
      {"fixed child, then flex 1 and flex 2 share the rest",
       [] {
         // The fixed child is taken off first: 400 - 100 leaves 300, of which flex 1 gets 100 (x
         // 100 to 200) and flex 2 gets 200 (x 200 to 400). The flexible boxes have no height, so
         // centring puts them at y 150 with height 0, while the box of height 20 starts at (300 -
         // 20) / 2 = 140.
         return Row({.children = {Box("a", 100, 20),
                                  Expanded({.flex = 1, .child = SizedBox({.key = ValueKey("b")})}),
                                  Expanded({.flex = 2, .child = SizedBox({.key = ValueKey("c")})})}});
       },
       {{"a", {0, 140, 100, 20}}, {"b", {100, 150, 100, 0}}, {"c", {200, 150, 200, 0}}}},
      {"a loose flexible child keeps its own size",
       [] {
         // The flexible child could take up to 400 - 100 = 300 but stays at 50, and its neighbour
         // starts right behind it at 50. The unused 250 pixels are left at the end of the row, not
         // between the two.
         return Row({.children = {Flexible({.child = Box("a", 50, 10)}), Box("b", 100, 10)}});
       },
       {{"a", {0, 145, 50, 10}}, {"b", {50, 145, 100, 10}}}},
      {"spacing and the end of the main axis",
       [] {
         // Children and gap take 50 + 10 + 50 = 110, so the free 290 pixels go in front of the
         // first child, and the second starts at 290 + 50 + 10 = 350.
         return Row({.mainAxisAlignment = MainAxisAlignment::end,
                     .spacing = 10,
                     .children = {Box("a", 50, 10), Box("b", 50, 10)}});
       },
       {{"a", {290, 145, 50, 10}}, {"b", {350, 145, 50, 10}}}},
      {"space between in a column, stretched across",
       [] {
         // The free height, 300 - 200 = 100, goes between the two, which puts the second at y 200.
         // Stretching overrides the width of 10 the boxes ask for and makes them 400 wide.
         return Column({.mainAxisAlignment = MainAxisAlignment::spaceBetween,
                        .crossAxisAlignment = CrossAxisAlignment::stretch,
                        .children = {Box("a", 10, 100), Box("b", 10, 100)}});
       },
       {{"a", {0, 0, 400, 100}}, {"b", {0, 200, 400, 100}}}},
      {"space evenly",
       [] {
         // The free 200 pixels are split into three equal gaps, before, between and after: the
         // first box starts at 200 / 3 = 66.67 and the second at 66.67 + 100 + 66.67 = 233.33,
         // written as 100 + 400 / 3.
         return Row({.mainAxisAlignment = MainAxisAlignment::spaceEvenly,
                     .crossAxisAlignment = CrossAxisAlignment::start,
                     .children = {Box("a", 100, 10), Box("b", 100, 10)}});
       },
       {{"a", {200.0 / 3, 0, 100, 10}}, {"b", {100 + 400.0 / 3, 0, 100, 10}}}},
      {"a row of minimum size, centred",
       [] {
         // With the minimum main size the row is the sum of its children wide (100) and as tall as
         // the tallest (30), so Center puts it at (400 - 100) / 2 = 150 and (300 - 30) / 2 = 135.
         // The lower child is centred within those 30 pixels: 135 + (30 - 10) / 2 = 145.
         return Center(Row({.key = ValueKey("row"),
                            .mainAxisSize = MainAxisSize::min,
                            .children = {Box("a", 60, 30), Box("b", 40, 10)}}));
       },
       {{"row", {150, 135, 100, 30}}, {"a", {150, 135, 60, 30}}, {"b", {210, 145, 40, 10}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new tester for each case, so that no box or recorded overflow of one case can reach the
    // next.
    Laid l;
    l.pump(c.build());
    for (const auto& [key, r] : c.expected) {
      SCOPED_TRACE(key);
      Rect got = l.rect(key);
      // Compared within a hundredth of a pixel because shares such as 200 / 3 have no exact value
      // as a double.
      EXPECT_NEAR(got.left, r.left, 0.01);
      EXPECT_NEAR(got.top, r.top, 0.01);
      EXPECT_NEAR(got.width, r.width, 0.01);
      EXPECT_NEAR(got.height, r.height, 0.01);
    }
    // These layouts use up to the full width of the window, some with fractional gaps. Rounding in
    // the sums must not turn up as a tiny overflow.
    EXPECT_TRUE(l.tree.overflows().empty());
  }
}

// Children that do not flex keep their size even when the row is too small: 80 + 80 = 160 in a
// window 100 wide leaves 60 pixels over, and the boxes, 10 tall in a height of 50, leave nothing
// over vertically.
TEST(FlexLayout, ContentWiderThanTheRowIsReportedAsOverflow) {
  Laid l({100, 50});
  l.pump(Row({.key = ValueKey("row"), .children = {Box("a", 80, 10), Box("b", 80, 10)}}));
  auto overflows = l.tree.overflows();
  ASSERT_EQ(overflows.size(), 1u);
  // Compared by address: the record has to name the row, whose room was exceeded, and not one of
  // the children that stick out.
  EXPECT_EQ(overflows[0].box, &l.box(find::byKey(ValueKey("row"))));
  EXPECT_DOUBLE_EQ(overflows[0].horizontal, 60);
  EXPECT_DOUBLE_EQ(overflows[0].vertical, 0);
  // Making room clears it.
  l.pump(Row({.key = ValueKey("row"), .children = {Box("a", 40, 10), Box("b", 40, 10)}}));
  // Now 40 + 40 = 80 fits into 100. The record must go with the layout that caused it, or every
  // later frame would still report the old overflow.
  EXPECT_TRUE(l.tree.overflows().empty());
}

// Covers the ways a stack finds a child's place: by the stack's alignment, by two opposite edges,
// by one edge on each axis, and by an edge on one axis with the alignment on the other.
TEST(StackLayout, PositionedChildrenArePlacedByTheirEdgesAndSizes) {
  Laid l({300, 200});
  l.pump(Stack({.alignment = Alignments::center,
                .children = {
                    Box("centred", 100, 50),
                    Positioned({.left = 10, .top = 5, .right = 20, .height = 50,
                                .child = SizedBox({.key = ValueKey("stretched")})}),
                    Positioned({.right = 0, .bottom = 0, .child = Box("corner", 40, 30)}),
                    Positioned({.top = 20, .child = Box("top only", 60, 10)}),
                }}));
  // Not positioned, so the stack's alignment applies to both axes: (300 - 100) / 2 = 100 and (200
  // - 50) / 2 = 75.
  EXPECT_EQ(l.rect("centred"), (Rect{100, 75, 100, 50}));
  // Two opposite edges fix the width: 300 - 10 - 20 = 270. The child asks for no size of its own,
  // so a stack that ignored the pair of edges would show it with width 0.
  EXPECT_EQ(l.rect("stretched"), (Rect{10, 5, 270, 50}));
  // Measured back from the far edges by the child's own size: 300 - 40 = 260 and 200 - 30 = 170.
  EXPECT_EQ(l.rect("corner"), (Rect{260, 170, 40, 30}));
  // The top edge fixes y at 20. No left, right or width is given, so x comes from the centre
  // alignment: (300 - 60) / 2 = 120.
  EXPECT_EQ(l.rect("top only"), (Rect{120, 20, 60, 10})) << "the free axis follows the alignment";
}

// The Align around the wrap lets it be smaller than the window, so its own size can be checked as
// well as its runs. The limit is the window's width of 250.
TEST(WrapLayout, ChildrenFlowIntoRunsThatFitTheWidth) {
  Laid l({250, 300});
  l.pump(Align({.alignment = Alignments::topLeft,
                .child = Wrap({.key = ValueKey("wrap"),
                               .spacing = 10,
                               .runSpacing = 5,
                               .children = {Box("1", 100, 20), Box("2", 100, 30), Box("3", 100, 20),
                                            Box("4", 240, 10), Box("5", 300, 10)}})}));
  EXPECT_EQ(l.rect("1"), (Rect{0, 0, 100, 20}));
  // The first two boxes and their gap take 100 + 10 + 100 = 210. The third would need 110 more,
  // 320 in all, which is over 250, so it starts a new run.
  EXPECT_EQ(l.rect("2"), (Rect{110, 0, 100, 30}));
  EXPECT_EQ(l.rect("3"), (Rect{0, 35, 100, 20})) << "a run is as tall as its tallest child";
  // The runs stack up by their heights plus the run spacing: 30 + 5 = 35 for the second run, 35 +
  // 20 + 5 = 60 for the third, and 60 + 10 + 5 = 75 for the last.
  EXPECT_EQ(l.rect("4"), (Rect{0, 60, 240, 10}));
  EXPECT_EQ(l.rect("5"), (Rect{0, 75, 250, 10})) << "a child wider than the wrap is held to it";
  // The height is 75 + 10 = 85: run spacing goes between runs and not after the last one. The
  // width is that of the widest run, the box held to 250.
  EXPECT_EQ(l.rect("wrap"), (Rect{0, 0, 250, 85}));
}

// The key is on the Container, so its box includes the margin, while width and height describe the
// coloured part inside that margin. Padding then takes its room out of the 200 x 100.
TEST(ContainerLayout, MarginSizePaddingAndAlignmentCompose) {
  Laid l({400, 300});
  l.pump(Align({.alignment = Alignments::topLeft,
                .child = Container({.key = ValueKey("box"),
                                    .alignment = Alignments::bottomRight,
                                    .padding = EdgeInsets::all(10),
                                    .color = Colors::red,
                                    .width = 200,
                                    .height = 100,
                                    .margin = EdgeInsets::fromLTRB(5, 6, 0, 0),
                                    .child = Box("child", 30, 20)})}));
  EXPECT_EQ(l.rect("box"), (Rect{0, 0, 205, 106})) << "the margin is outside the size";
  // From the outside in: margin, plus the size, less the padding, less the child. That gives 5 +
  // 200 - 10 - 30 = 165 and 6 + 100 - 10 - 20 = 76.
  EXPECT_EQ(l.rect("child"), (Rect{5 + 200 - 10 - 30, 6 + 100 - 10 - 20, 30, 20}));

  // Without a child a container fills its room; inside a row it has no width of its own.
  l.pump(Column({.children = {Container({.key = ValueKey("fill"), .color = Colors::blue, .height = 40}),
                              Row({.children = {Container({.key = ValueKey("in row"), .height = 10})}})}}));
  // The column bounds the width, so a container without a child takes the full 400. A row leaves
  // its children's width open, and there a container that filled its room would have no finite
  // size, hence the 0 checked next.
  EXPECT_EQ(l.rect("fill"), (Rect{0, 0, 400, 40}));
  EXPECT_EQ(l.rect("in row").width, 0);
}

// Holds no line break, so its line count depends on the width alone. The tests rely on its length:
// it must fit on one line at 1000 pixels and need more than three at 150, with whatever text font
// is installed.
std::string longText() {
  return "The crew arrives between eight and ten, checks the furnace, replaces the filter and "
         "leaves the invoice on the kitchen table.";
}

TEST(TextLayout, TextWrapsToItsWidthAndStopsAtMaxLines) {
  // Returns plain values and no reference to the paragraph, because the tester and its boxes are
  // gone when the lambda returns.
  auto lay = [](double width, TextOptions options) {
    Laid l({width, 600});
    l.pump(App({.home = Align({.alignment = Alignments::topLeft,
                               .child = Text(longText(), std::move(options))})}));
    // A cast of a reference throws std::bad_cast when the box is of another kind, so a Text that
    // stopped being a paragraph fails here and not in some later number.
    auto& p = dynamic_cast<RenderParagraph&>(l.box(find::byKind("Text")));
    return std::tuple{p.size(), p.lineCount(), p.didExceedMaxLines()};
  };
  // The height of the single line at 2000 pixels is the unit for the checks below. No pixel height
  // is written down, since it depends on the font in use.
  auto [wide, wideLines, wideCut] = lay(2000, {});
  auto [narrow, narrowLines, narrowCut] = lay(150, {});
  EXPECT_EQ(wideLines, 1);
  EXPECT_GT(narrowLines, 3);
  // The paragraph's width is that of its widest line, which may be less than the limit of 150 but
  // must not pass it.
  EXPECT_LE(narrow.width, 150);
  EXPECT_GT(narrow.height, wide.height * 3);
  EXPECT_FALSE(wideCut);
  EXPECT_FALSE(narrowCut);

  // Cutting counts as exceeding the limit even though the ellipsis keeps the result within one
  // line, so a caller can tell a cut text from one that fits.
  auto [oneLine, oneLines, oneCut] =
      lay(150, {.maxLines = 1, .overflow = TextOverflow::ellipsis});
  EXPECT_EQ(oneLines, 1) << "the rest is an ellipsis";
  EXPECT_TRUE(oneCut);
  EXPECT_NEAR(oneLine.height, wide.height, 1);

  auto [two, twoLines, twoCut] = lay(150, {.maxLines = 2});
  EXPECT_TRUE(twoCut);
  // Two lines should come to about twice the single line. The band from 1.5 to 2.5 allows for
  // rounding and line gaps, yet rules out both one line and three.
  EXPECT_GT(two.height, wide.height * 1.5);
  EXPECT_LT(two.height, wide.height * 2.5) << "lines past the limit take no room";

  // Without wrapping the line is far longer than 150. The box is held to the width while the text
  // runs on beyond it, and that too is reported as exceeding.
  auto [unwrapped, unwrappedLines, unwrappedCut] = lay(150, {.softWrap = false});
  EXPECT_EQ(unwrappedLines, 1);
  EXPECT_EQ(unwrapped.width, 150) << "held to the width it is given";
  EXPECT_TRUE(unwrappedCut);
}

// The label does not flex, so it is measured first and keeps its natural width. What it leaves of
// the 300 pixels is the width at which the long text is then wrapped, which is why the order of
// measuring matters.
TEST(TextLayout, ARowOfTextAndAFlexibleTextShareTheWidth) {
  Laid l({300, 200});
  l.pump(App({.home = Row({.crossAxisAlignment = CrossAxisAlignment::start,
                           .children = {Text("Label: "),
                                        Expanded({.child = Text(longText(), {.key = ValueKey("t")})})}})}));
  Rect label = l.box(find::text("Label: ")).globalRect();
  Rect body = l.rect("t");
  EXPECT_NEAR(body.left, label.width, 0.01);
  EXPECT_NEAR(body.width, 300 - label.width, 0.01) << "an expanded text takes exactly the rest";
  // The long text does not fit on one line in the rest of the row. A height over two labels shows
  // that it was wrapped to its share and not laid out at the full width.
  EXPECT_GT(body.height, label.height * 2);
  EXPECT_TRUE(l.tree.overflows().empty());
}

// The columns of a surface's rows [top, bottom) that differ from its pixel at (0, top).
std::pair<int, int> inkColumns(cairo_surface_t* s, int top, int bottom) {
  // Cairo may hold drawing back. Flushing brings the surface's memory up to date before it is read
  // directly.
  cairo_surface_flush(s);
  int width = cairo_image_surface_get_width(s), stride = cairo_image_surface_get_stride(s);
  auto at = [&](int x, int y) {
    // The stride counts bytes and may be larger than four per pixel times the width, so the row is
    // found in bytes first and only then read as 32-bit pixels.
    return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) + y * stride)[x];
  };
  // Start values outside the surface on the wrong sides: a band without ink returns {width, -1},
  // where first is greater than last, so a caller can tell a blank band from one inked column.
  int first = width, last = -1;
  // The pixel at column 0 of the band's top row stands for the background. The band has to be
  // chosen so that this corner is blank; the result then holds the first and last differing
  // columns, both included.
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < width; ++x)
      if (at(x, y) != at(0, top)) first = std::min(first, x), last = std::max(last, x);
  return {first, last};
}

// Stretching makes the text's box 300 wide although the word needs much less. The box is the same
// for each alignment, so the difference can be seen only in the painted pixels.
TEST(TextLayout, TextThatFitsItsWidthIsAlignedInItAndKeepsItsLineLimits) {
  struct Case {
    TextAlign align;
    // A value of -1 means that the centre is not checked; for start and end the test looks at the
    // ink's outer edge instead.
    double inkCentre;  // where the ink's middle lands in the 300-pixel box
  };
  for (auto [align, centre] :
       {Case{TextAlign::start, -1}, Case{TextAlign::center, 150}, Case{TextAlign::end, -1}}) {
    Laid l({300, 100});
    l.pump(App({.home = Column(
                    {.crossAxisAlignment = CrossAxisAlignment::stretch,
                     .children = {Text("Furnace", {.key = ValueKey("t"), .textAlign = align})}})}));
    Rect box = l.rect("t");
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 100);
    cairo_t* cr = cairo_create(s);
    l.tree.paint(cr, Colors::white);
    // Limits the search to the rows of the text's own box. Fractions are cut off, which is enough
    // here because the page around the text is one plain colour.
    auto [first, last] = inkColumns(s, int(box.top), int(box.top + box.height));
    ASSERT_LT(first, last);
    // Five pixels allow for the blank strip a font leaves beside its first and last glyph. Ink
    // this close to an edge cannot come from a centred word in a box of 300.
    if (align == TextAlign::start) EXPECT_LT(first, 5);
    if (align == TextAlign::end) EXPECT_GT(last, 300 - 5);
    if (centre > 0) EXPECT_NEAR((first + last) / 2.0, centre, 3) << "centred in the box";
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }

  // Lines of its own past maxLines are cut even where every line fits the width.
  Laid l({300, 200});
  // Swaps the text on one tester, so the second call also checks that the limit is applied again
  // when a paragraph changes. Only numbers are returned, as the box may change with the next call.
  auto lines = [&](std::string text) {
    l.pump(
        App({.home = Align({.alignment = Alignments::topLeft,
                            .child = Text(std::move(text),
                                          {.maxLines = 2, .overflow = TextOverflow::ellipsis})})}));
    auto& p = dynamic_cast<RenderParagraph&>(l.box(find::byKind("Text")));
    return std::pair{p.size().height, p.didExceedMaxLines()};
  };
  auto [one, oneCut] = lines("Filter");
  // Three short lines split by newlines and a limit of two: the width would allow all of them, so
  // the cut must come from counting lines and not from running out of width.
  auto [three, threeCut] = lines("Filter\nFurnace\nInvoice");
  EXPECT_FALSE(oneCut);
  EXPECT_TRUE(threeCut);
  EXPECT_NEAR(three, 2 * one, 2) << "the third line takes no room";
}

// Goes through the ways a finished line break can become stale: a longer text, a narrower box, and
// a wider box in which the old breaks would still fit but are no longer right.
TEST(TextLayout, AParagraphWrapsAgainWhenItsTextOrWidthNoLongerFits) {
  auto text = std::make_shared<ValueNotifier<std::string>>("Filter");
  auto width = std::make_shared<ValueNotifier<double>>(400.0);
  Laid l({1000, 600});
  // Two nested builders with a notifier each, so that text and width can change on their own while
  // the rest of the tree stays. The SizedBox sets the width limit and the Align inside it lets the
  // paragraph be narrower.
  l.pump(App({.home = ListenableBuilder(
                  {.listenable = text, .builder = [&](BuildContext&, const Widget&) {
                     return ListenableBuilder(
                         {.listenable = width, .builder = [&](BuildContext&, const Widget&) {
                            return Align({.alignment = Alignments::topLeft,
                                          .child = SizedBox(
                                              {.width = width->value(),
                                               .child = Align({.alignment = Alignments::topLeft,
                                                               .child = Text(text->value())})})});
                          }});
                   }})}));
  // Looks the paragraph up again each time, so the checks do not depend on whether a change keeps
  // the box or makes a new one.
  auto paragraph = [&]() -> RenderParagraph& {
    return dynamic_cast<RenderParagraph&>(l.box(find::byKind("Text")));
  };
  EXPECT_EQ(paragraph().lineCount(), 1);
  double oneLine = paragraph().size().height;

  text->setValue(longText());
  l.settle();
  EXPECT_GT(paragraph().lineCount(), 1) << "a longer text";
  // Kept for the next step: at 400 pixels the text already wraps, and at 150 it must need more
  // lines than that.
  int lines = paragraph().lineCount();

  width->setValue(150);
  l.settle();
  EXPECT_GT(paragraph().lineCount(), lines) << "a narrower box";
  EXPECT_LE(paragraph().size().width, 150);

  width->setValue(1000);
  l.settle();
  // Breaks made for 150 pixels fit into 1000 as well, so a check that asks merely whether the old
  // lines still fit would leave them. The paragraph has to go back to one line.
  EXPECT_EQ(paragraph().lineCount(), 1) << "a box wider than the text";
  EXPECT_NEAR(paragraph().size().height, oneLine, 0.5);
  // Measuring at unbounded width must give the width of the one line exactly, without a trace of
  // the narrower wrap before it.
  EXPECT_EQ(paragraph().maxIntrinsicWidth(kUnbounded), paragraph().size().width);
}

// Three paragraphs with the same text, style and width. Whatever work they may share, a new width
// or text for the middle one must not show in the other two.
TEST(TextLayout, EqualTextsLaidOutTogetherStayApartWhenOneChanges) {
  auto width = std::make_shared<ValueNotifier<double>>(1000.0);
  auto second = std::make_shared<ValueNotifier<std::string>>(longText());
  Laid l({1000, 600});
  // The outer box fixes the limit and the Align loosens it, so a paragraph reports the width of
  // its lines and not that of the box.
  auto sized = [](double w, Widget child) {
    return SizedBox(
        {.width = w,
         .child = Align({.alignment = Alignments::topLeft, .child = std::move(child)})});
  };
  l.pump(App({.home = ListenableBuilder(
                  {.listenable = width, .builder = [&](BuildContext&, const Widget&) {
                     return Column(
                         {.crossAxisAlignment = CrossAxisAlignment::start,
                          .children = {
                              sized(1000, Text(longText(), {.key = ValueKey("a")})),
                              sized(width->value(),
                                    ListenableBuilder({.listenable = second,
                                                       .builder =
                                                           [&](BuildContext&, const Widget&) {
                                                             return Text(second->value(),
                                                                         {.key = ValueKey("b")});
                                                           }})),
                              sized(1000, Text(longText(), {.key = ValueKey("c")})),
                          }});
                   }})}));
  auto paragraph = [&](const char* key) -> RenderParagraph& {
    return dynamic_cast<RenderParagraph&>(l.box(find::byKey(ValueKey(key))));
  };
  // A copy of the size, taken before the changes. The first and third paragraphs are compared with
  // it after each step.
  Size one = paragraph("a").size();
  EXPECT_EQ(paragraph("b").size(), one);
  EXPECT_EQ(paragraph("c").size(), one);

  // First change: the width alone. The text is still equal in all three, so this is where a result
  // looked up by text without its width would be wrong.
  width->setValue(150);
  l.settle();
  EXPECT_GT(paragraph("b").lineCount(), 3) << "the narrow one wraps";
  EXPECT_EQ(paragraph("a").lineCount(), 1) << "the others keep their lines";
  EXPECT_EQ(paragraph("c").lineCount(), 1);
  EXPECT_EQ(paragraph("a").size(), one);

  // Second change: the text alone, while the width stays at 150. The new word has to be measured,
  // and the long text has to stay with its two other owners.
  second->setValue("Filter");
  l.settle();
  EXPECT_EQ(paragraph("b").text(), "Filter");
  EXPECT_LT(paragraph("b").size().width, one.width / 4);
  EXPECT_EQ(paragraph("a").text(), longText());
  EXPECT_EQ(paragraph("a").size(), one);
  // Asking for the widths is done after the middle one changed, so it also covers what these
  // measurements work from, not just the finished lines.
  EXPECT_EQ(paragraph("a").maxIntrinsicWidth(kUnbounded), one.width);
  // Finding the widest word means measuring the text at a very small width. The check after it
  // makes sure that this leaves the paragraph's own line breaks alone.
  EXPECT_GT(paragraph("c").minIntrinsicWidth(kUnbounded), 0);
  EXPECT_EQ(paragraph("c").lineCount(), 1) << "measuring its widest word leaves its lines";

  // All three paint their own text.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1000, 600);
  cairo_t* cr = cairo_create(s);
  l.tree.paint(cr, Colors::white);
  for (const char* key : {"a", "b", "c"}) {
    Rect r = l.rect(key);
    // The column stacks the paragraphs, so the rows of one box hold the ink of that paragraph
    // alone. The ink should start near x 0 and end near the paragraph's own width: a long line for
    // two of them, a short word for the middle one.
    auto [first, last] = inkColumns(s, int(r.top), int(r.top + r.height));
    EXPECT_LT(first, 5) << key;
    EXPECT_NEAR(last, r.width, 5) << key;
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

TEST(LayoutCache, AnUnchangedSubtreeIsNotLaidOutAgain) {
  Laid l;
  auto width = std::make_shared<ValueNotifier<double>>(10.0);
  l.pump(ListenableBuilder({.listenable = width,
                            .builder = [width](BuildContext&, const Widget&) {
                              return Column({.children = {Box("changing", width->value(), 10),
                                                          Row({.key = ValueKey("steady"),
                                                               .children = {Box("x", 20, 20)}})}});
                            }}));
  // Taken before the change and compared by address afterwards. The row is rebuilt as a new but
  // equal widget, and its boxes should be matched to the old ones and kept.
  RenderBox& steady = l.box(find::byKey(ValueKey("steady")));
  RenderBox& x = l.box(find::byKey(ValueKey("x")));
  width->setValue(30);
  l.t.pump();
  EXPECT_EQ(&l.box(find::byKey(ValueKey("steady"))), &steady) << "boxes keep their identity";
  EXPECT_EQ(&l.box(find::byKey(ValueKey("x"))), &x);
  EXPECT_FALSE(x.needsLayout());
  // The neighbour did change, from 10 to 30, which shows that the frame really ran and that the
  // checks above are not passing on a frame that did nothing.
  EXPECT_EQ(l.rect("changing").width, 30);
}

// A text that follows a notifier.
Widget Following(std::shared_ptr<ValueNotifier<std::string>> text, const char* key) {
  // The builder holds its own shared pointer to the notifier, but keeps the key as a bare pointer.
  // The key's characters must therefore outlive the widget; the callers pass string literals.
  return ListenableBuilder({.listenable = text, .builder = [text, key](BuildContext&, const Widget&) {
                              return Text(text->value(), {.key = ValueKey(key)});
                            }});
}

// A box whose size cannot change, or did not change, should keep the work of a new layout below
// it. The test counts layouts per box and asks for exactly one inside that limit and none outside
// it.
TEST(RelayoutBoundary, AChangeInsideABoundaryLaysOutOnlyItsSubtree) {
  auto fixed = std::make_shared<ValueNotifier<std::string>>("Filter");
  auto row = std::make_shared<ValueNotifier<std::string>>("Row three");
  Laid l({400, 600});
  l.pump(App({.home = Column(
                  {.key = ValueKey("column"),
                   .children = {
                       SizedBox({.key = ValueKey("fixed"),
                                 .width = 300,
                                 .height = 40,
                                 .child = Row({.key = ValueKey("tight"),
                                               .children = {Following(fixed, "label")}})}),
                       Expanded({.child = ListViewBuilder(
                                     {.itemCount = 50,
                                      .itemBuilder = [row](BuildContext&, int i) -> Widget {
                                        // Row 3 alone follows the notifier. Its neighbours, rows 2
                                        // and 4, are fixed texts, so they can show whether a
                                        // change in one row is felt by the rows beside it.
                                        if (i == 3) return Following(row, "row label");
                                        return Text("Row " + std::to_string(i),
                                                    {.key = ValueKey("row " + std::to_string(i))});
                                      }})}),
                   }})}));
  RenderBox& rowLabel = l.box(find::byKey(ValueKey("row label")));
  RenderBox* item = rowLabel.parent();
  // The parent of the label has to be the list's own wrapper for a row, since the second case
  // names it as the outermost box that is laid out. With a different parent the counts below would
  // say nothing about it.
  ASSERT_TRUE(item);
  ASSERT_STREQ(item->kindName(), "ListItem");
  // Plain pointers, kept over both cases. This works because the changes replace the text in
  // existing paragraphs and remove no widget.
  std::map<std::string, RenderBox*> boxes{
      {"window", l.tree.root()},
      {"column", &l.box(find::byKey(ValueKey("column")))},
      {"fixed", &l.box(find::byKey(ValueKey("fixed")))},
      {"tight", &l.box(find::byKey(ValueKey("tight")))},
      {"label", &l.box(find::byKey(ValueKey("label")))},
      {"list", &l.box(find::byKind("ListView"))},
      {"row 2", &l.box(find::byKey(ValueKey("row 2")))},
      {"row 4", &l.box(find::byKey(ValueKey("row 4")))},
      {"row item", item},
      {"row label", &rowLabel},
  };
  // The counts add up over the life of a box, so a single reading means little; the loop compares
  // a reading from before a change with one from after the frame.
  auto counts = [&] {
    std::map<std::string, int> out;
    for (auto& [name, box] : boxes) out[name] = box->layoutCount();
    return out;
  };
  struct Case {
    const char* name;
    std::function<void()> change;
    std::vector<std::string> laidOut;
  };
  // Run one after the other on the same tree. In the first, the box of 300 x 40 leaves the row no
  // choice of size; in the second, the longer text still fits on one line, so the row's height
  // stays the same and the list need not move anything.
  const Case cases[] = {
      {"a text in a row of tight size", [&] { fixed->setValue("Filters applied"); },
       {"tight", "label"}},
      {"a text in a lazy list's row of the same height", [&] { row->setValue("Row three, edited"); },
       {"row item", "row label"}},
  };
  for (const Case& c : cases) {
    auto before = counts();
    c.change();
    l.settle();
    auto after = counts();
    for (auto& [name, n] : after) {
      bool expected = std::find(c.laidOut.begin(), c.laidOut.end(), name) != c.laidOut.end();
      // The difference must match exactly: 1 also rules out a box laid out twice in one frame, and
      // 0 for the window, the column and the list shows that the change did not climb past its
      // limit.
      EXPECT_EQ(n - before[name], expected ? 1 : 0) << c.name << ": " << name;
    }
  }
  EXPECT_GT(l.rect("label").width, 80) << "the longer label is measured";
  EXPECT_EQ(l.rect("fixed").width, 300);
}

// The other side of the limit above: where a parent did use something of the child, be it its
// height, its needed width, its position or its flex, the parent must be laid out too, even if the
// child's own size is fixed.
TEST(RelayoutBoundary, WhatAParentReadsOfAChangedChildLaysTheParentOut) {
  auto label = std::make_shared<ValueNotifier<std::string>>("A");
  auto left = std::make_shared<ValueNotifier<double>>(10.0);
  // Three notifiers for four places: label drives both the second row of the list and the first
  // tab.
  auto flex = std::make_shared<ValueNotifier<int>>(1);
  Laid l({600, 800});
  auto tabs = std::make_shared<TabController>(TabController::Options{.length = 2});
  l.pump(App({.home = Column(
                  {.crossAxisAlignment = CrossAxisAlignment::start,
                   .children = {
                       // A lazy list's row that grows moves the rows below.
                       SizedBox({.height = 300,
                                 .child = ListViewBuilder(
                                     {.itemCount = 20,
                                      .itemBuilder = [label](BuildContext&, int i) -> Widget {
                                        if (i == 1) return Following(label, "row 1");
                                        return Text("Row " + std::to_string(i),
                                                    {.key = ValueKey("row " + std::to_string(i))});
                                      }})}),
                       // A scrollable tab bar sizes its tabs by what their labels need.
                       Align({.alignment = Alignments::topLeft,
                              .child = TabBar({.controller = tabs,
                                               .tabs = {{.child = Following(label, "tab 0")},
                                                        {.child = Text("B", {.key = ValueKey("tab 1")})}},
                                               .isScrollable = true})}),
                       // A stack places a positioned child of tight size.
                       SizedBox({.width = 200,
                                 .height = 40,
                                 .child = Stack({.children = {ListenableBuilder(
                                                     {.listenable = left,
                                                      .builder = [left](BuildContext&, const Widget&) {
                                                        // The child is 20 x 20 before and after, so by size
                                                        // alone the stack could be skipped. What changes is
                                                        // the left edge, which the stack reads when it
                                                        // places the child.
                                                        return Positioned({.left = left->value(),
                                                                           .width = 20,
                                                                           .height = 20,
                                                                           .child = Box("placed", 20, 20)});
                                                      }})}})}),
                       // A row of tight size shares its width by the flex of its children.
                       SizedBox({.width = 300,
                                 .height = 20,
                                 .child = Row({.children = {
                                                   ListenableBuilder(
                                                       {.listenable = flex,
                                                        .builder = [flex](BuildContext&, const Widget&) {
                                                          // The row's size is fixed at 300 x 20 as well, yet
                                                          // the flex decides how that width is shared: 1 of 2
                                                          // parts gives 150, and 2 of 3 parts gives 200.
                                                          return Expanded(
                                                              {.flex = flex->value(),
                                                               .child = SizedBox({.key = ValueKey("share")})});
                                                        }}),
                                                   Expanded({.child = SizedBox({})}),
                                               }})}),
                   }})}));
  // Copies from before the change, so the later checks can compare against the old height and the
  // old position of the second tab.
  Rect row1 = l.rect("row 1"), tab1 = l.rect("tab 1");
  EXPECT_EQ(l.rect("row 2").top, row1.top + row1.height);
  EXPECT_EQ(l.rect("placed").left, 10);
  EXPECT_EQ(l.rect("share").width, 150);

  // All changes go into one frame. Each of the parents has to be found on its own, with none of
  // them laid out merely because a test step did nothing else.
  label->setValue(longText());
  left->setValue(70);
  flex->setValue(2);
  l.settle();
  Rect grown = l.rect("row 1");
  // The long text does not fit in a row 600 wide. More than one and a half times the old height
  // means at least a second line, whatever the font's line height.
  EXPECT_GT(grown.height, 1.5 * row1.height) << "the row wraps";
  EXPECT_EQ(l.rect("row 2").top, grown.top + grown.height) << "the next row follows it";
  EXPECT_GT(l.rect("tab 1").left, tab1.left + 100) << "the first tab widened";
  EXPECT_EQ(l.rect("placed").left, 70);
  EXPECT_EQ(l.rect("share").width, 200);
}

// Every box of a tree in order, with where it is, for comparing two trees.
std::vector<std::string> describe(const RenderBox& root) {
  // One line per box, parents before their children and children in order, so two equal lists mean
  // the same structure as well as the same places.
  std::vector<std::string> out;
  // A std::function, because the lambda has to call itself by name for the children.
  std::function<void(const RenderBox&)> walk = [&](const RenderBox& b) {
    Rect r = b.globalRect();
    // The id and slot are part of the line, so a box of the right kind in the right place still
    // counts as different when it belongs to another primitive or slot. std::to_string prints six
    // decimals, which sets how closely the rectangles are compared.
    out.push_back(std::to_string(b.primitiveId) + " " + b.kindName() + " " + b.slot + " " +
                  std::to_string(r.left) + "," + std::to_string(r.top) + " " +
                  std::to_string(r.width) + "x" + std::to_string(r.height));
    for (auto* c : b.children()) walk(*c);
  };
  walk(root);
  return out;
}

// The tree under test takes in just the changes from frame to frame. After each step a second tree
// is read in one go from the same elements, and the two must agree; a missed insert, move or
// removal shows as a difference.
TEST(IncrementalSync, TheBoxesOfWhatChangedMatchTheWholeTreeReadAgain) {
  auto step = std::make_shared<ValueNotifier<int>>(0);
  auto keyed = [](const char* key, double h) { return Box(key, 50, h); };
  // Each step changes the tree differently from the one before.
  std::function<Widget(int)> screens[] = {
      [&](int) {
        return Column({.children = {keyed("a", 10), keyed("b", 20),
                                    Row({.children = {Icon(Icons::add), Text("c")}})}});
      },
      [&](int) {  // inserted, removed, a text changed
        return Column({.children = {keyed("a", 10), keyed("new", 15),
                                    Row({.children = {Icon(Icons::add), Text("c, longer")}})}});
      },
      [&](int) {  // reordered by key
        // The same keyed boxes in reverse order. They are matched by key, so the test covers boxes
        // that move among their siblings as well as ones that come and go.
        return Column({.children = {Row({.children = {Icon(Icons::add), Text("c, longer")}}),
                                    keyed("new", 15), keyed("a", 10)}});
      },
      [&](int) {  // a text turned into an icon, a subtree into another kind
        // Replaces kinds in place: a text becomes an icon, and the two keyed boxes now sit under
        // new parents, so their old places in the column have to be given up.
        return Column({.children = {Row({.children = {Icon(Icons::add), Icon(Icons::close)}}),
                                    Padding({.padding = EdgeInsets::all(4), .child = keyed("a", 10)}),
                                    Stack({.children = {keyed("new", 15)}})}});
      },
      [&](int) {  // all gone but one
        return Column({.children = {Text("only")}});
      },
  };
  Laid l({300, 200});
  l.pump(ListenableBuilder({.listenable = step, .builder = [&](BuildContext&, const Widget&) {
                              return screens[step->value()](step->value());
                            }}));
  // Starts at 1 because screen 0 was shown by the pump above. Each step starts from the tree the
  // previous one left, so an error may also show up a step late.
  for (int i = 1; i < int(std::size(screens)); ++i) {
    step->setValue(i);
    l.settle();
    RenderTree whole;
    whole.syncFrom(l.t.root());
    // Must be the size of the tester's window, 300 x 200: the rectangles are part of the
    // comparison, and another size would move the boxes even if both trees held the same ones.
    whole.layout({300, 200});
    EXPECT_EQ(describe(*l.tree.root()), describe(*whole.root())) << "step " << i;
    // The description follows the children down from the root and so cannot see a box that the
    // tree still holds but no longer links to. Comparing the sizes catches that.
    EXPECT_EQ(l.tree.size(), whole.size()) << "step " << i << ": gone boxes are dropped";
  }
}

TEST(IncrementalSync, ALayoutWhoseChangesAnotherTookReadsTheWholeTreeAgain) {
  // Two layouts take turns on one binding: each change is read by only one of them. Rows come
  // and go, so a layout that missed a removal would keep boxes that are gone.
  auto step = std::make_shared<ValueNotifier<int>>(0);
  // Rows shown at each step, indexed by the notifier's value. The first layout takes part at steps
  // 0, 2 and 4 and sees 2, 3 and 2 rows; the drops to a single row at steps 1 and 3 are read by
  // the second.
  const int rowsAt[] = {2, 1, 3, 1, 2};
  Laid l({300, 200});
  auto first = std::make_shared<EngineLayout>(), second = std::make_shared<EngineLayout>();
  // Installed before the first widget is pumped, so this layout, and not the one the tester came
  // with, reads the first screen.
  l.t.binding().setFrameLayout(first);
  l.pump(ListenableBuilder({.listenable = step, .builder = [&](BuildContext&, const Widget&) {
                              std::vector<Widget> rows;
                              for (int i = 0; i < rowsAt[step->value()]; ++i)
                                rows.push_back(Text("row " + std::to_string(i)));
                              return Column({.children = rows});
                            }}));
  for (int i = 1; i <= 4; ++i) {
    // Switched before the change is made: odd steps go to the second layout and even ones to the
    // first. Step 4 is even, so the first layout is the current one when the trees are compared.
    l.t.binding().setFrameLayout(i % 2 ? second : first);
    step->setValue(i);
    l.settle();
  }
  RenderTree whole;
  whole.syncFrom(l.t.root());
  whole.layout({300, 200});
  // Read from first and not from l.tree, which still refers to the tree of the layout that was in
  // place when the tester was made.
  EXPECT_EQ(describe(*first->tree().root()), describe(*whole.root()));
  EXPECT_EQ(first->tree().size(), whole.size());
}

// How many pixels of the surface inside r are mostly of the colour's channel: 0 red, 2 blue.
int inkOf(cairo_surface_t* s, Rect r, int channel) {
  // Needed before the surface's memory is read directly, since cairo may still be holding back
  // some of the drawing.
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  int count = 0;
  for (int y = int(r.top); y < int(r.top + r.height); ++y)
    for (int x = int(r.left); x < int(r.left + r.width); ++x) {
      const unsigned char* px = data + y * stride + x * 4;  // B, G, R, A in memory
      const int red = px[2], blue = px[0], green = px[1];
      // Channel 0 asks for red; a different number is taken as blue. Green counts against both.
      const int want = channel == 0 ? red : blue, other = channel == 0 ? blue : red;
      // Counts strongly coloured pixels only. White fails because its other channels are full as
      // well, and a red pixel half covered over white, about 255, 128, 128, fails because 128 is
      // not below 100. The soft edges of a glyph therefore do not blur the count.
      if (want > 150 && other < 100 && green < 100) ++count;
    }
  return count;
}

// Both icons draw the same glyph, so anything kept per glyph has to tell their colour and size
// apart. Growing one of them later checks that the old size is not used again.
TEST(IconPaint, IconsOfOneGlyphKeepTheirOwnColourAndSize) {
  auto big = std::make_shared<ValueNotifier<bool>>(false);
  Laid l({200, 100});
  l.pump(ListenableBuilder(
      {.listenable = big, .builder = [&](BuildContext&, const Widget&) {
         return Row({.children = {
                         Icon(Icons::add,
                              {.key = ValueKey("red"), .size = 24, .color = Color(0xffff0000)}),
                         Icon(Icons::add, {.key = ValueKey("blue"),
                                           .size = big->value() ? 48.0 : 24.0,
                                           .color = Color(0xff0000ff)}),
                     }});
       }}));
  // Makes the surface, paints the whole tree and hands the result to the check before freeing it,
  // so a check must not keep the surface.
  auto paint = [&](auto&& check) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 100);
    cairo_t* cr = cairo_create(s);
    l.tree.paint(cr, Colors::white);
    check(s);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  };
  int smallInk = 0;
  paint([&](cairo_surface_t* s) {
    // Both directions are tested: the icon has ink of its own colour, and none of the other
    // icon's.
    EXPECT_GT(inkOf(s, l.rect("red"), 0), 0);
    EXPECT_EQ(inkOf(s, l.rect("red"), 2), 0);
    smallInk = inkOf(s, l.rect("blue"), 2);
    EXPECT_GT(smallInk, 0);
    EXPECT_EQ(inkOf(s, l.rect("blue"), 0), 0);
  });
  big->setValue(true);
  l.settle();
  EXPECT_EQ(l.rect("red").width, 24);
  EXPECT_EQ(l.rect("blue").width, 48);
  paint([&](cairo_surface_t* s) {
    // From 24 to 48 the area grows fourfold. Asking for more than twice the ink leaves room for
    // soft edges, while an icon still drawn at the old size would fail.
    EXPECT_GT(inkOf(s, l.rect("blue"), 2), smallInk * 2) << "the larger icon is drawn larger";
    EXPECT_GT(inkOf(s, l.rect("red"), 0), 0);
  });
}

// The numbers follow from the window of 400 x 700, a top bar of 56, a bottom bar of 64, and a
// margin of 16 for the floating button.
TEST(MaterialLayout, AScaffoldPlacesItsBarsBodyAndButtonByTheirSlots) {
  Laid l({400, 700});
  l.pump(App({.home = Scaffold({
                  .appBar = AppBar({.title = Text("Jobs", {.key = ValueKey("title")}),
                                    .actions = {IconButton({.key = ValueKey("search"),
                                                            .onPressed = [] {},
                                                            .child = Icon(Icons::search)})}}),
                  .body = SizedBox({.key = ValueKey("body")}),
                  .bottomNavigationBar = BottomNavigationBar(
                      {.key = ValueKey("nav"),
                       .items = {{.icon = Icon(Icons::work), .label = "Jobs"},
                                 {.icon = Icon(Icons::people), .label = "Clients"}}}),
                  .floatingActionButton = FilledButton({.key = ValueKey("add"),
                                                        .onPressed = [] {},
                                                        .child = Text("Add")}),
              })}));
  Rect title = l.rect("title"), search = l.rect("search"), body = l.rect("body");
  Rect nav = l.rect("nav"), add = l.rect("add");
  // The body gets what the bars leave, 700 - 56 - 64 = 580, and starts right under the top bar. It
  // has no size of its own, so it shows the room it was given.
  EXPECT_EQ(body, (Rect{0, 56, 400, 700 - 56 - 64})) << "between the bars";
  EXPECT_EQ(nav, (Rect{0, 700 - 64, 400, 64}));
  EXPECT_EQ(title.left, 16) << "no leading: the title starts at the edge's padding";
  EXPECT_NEAR(title.top + title.height / 2, 28, 1) << "centred in the bar";
  EXPECT_LE(search.left + search.width, 400);
  EXPECT_GE(search.width, 40);
  EXPECT_GE(search.left, title.left + title.width);
  // The right edge is at 400 - 16 = 384 and the bottom edge at 700 - 64 - 16 = 620. The edges are
  // checked and not the corner, because the button's width depends on its label.
  EXPECT_EQ(add.left + add.width, 400 - 16);
  EXPECT_EQ(add.top + add.height, 700 - 64 - 16) << "above the bottom bar";
  EXPECT_GE(add.width, 64) << "a button's minimum size";
  EXPECT_GE(add.height, 40);
  Rect label = l.box(find::text("Add")).globalRect();
  // Compares the middle of the label with the middle of the button, as the button may be wider
  // than the text needs.
  EXPECT_NEAR(label.left + label.width / 2, add.left + add.width / 2, 0.5) << "the label is centred";
  EXPECT_TRUE(l.tree.overflows().empty());

  ASSERT_TRUE(l.tree.writePng(::testing::TempDir() + "layout_scaffold.png"));
}

TEST(MaterialLayout, TheFloatingButtonSitsWhereItsLocationSays) {
  using L = FloatingActionButtonLocation;
  struct Case {
    const char* name;
    L location;
    bool bottomBar;
    double left;  // of a 56 px button in a 400 x 700 window
    double top;
  };
  // At y 636. Floating buttons end 16 pixels above this line, and docked ones are centred on it.
  const double bar = 700 - 64;  // the bottom bar's top edge
  // Worked out for the 56-pixel button: floating at the end it starts at 400 - 16 - 56 = 328 and
  // 636 - 16 - 56 = 564. Docked, its top is at 636 - 28 = 608, so half of it lies over the bar.
  // Without a bar there is no edge to dock on, and it ends up at 700 - 16 - 56 = 628.
  const std::vector<Case> cases = {
      {"end, floating", L::endFloat, true, 400 - 16 - 56, bar - 16 - 56},
      {"centre, floating", L::centerFloat, true, (400 - 56) / 2.0, bar - 16 - 56},
      {"start, floating", L::startFloat, true, 16, bar - 16 - 56},
      {"end, docked on the bar", L::endDocked, true, 400 - 16 - 56, bar - 28},
      {"centre, docked on the bar", L::centerDocked, true, (400 - 56) / 2.0, bar - 28},
      {"docked without a bar floats", L::centerDocked, false, (400 - 56) / 2.0, 700 - 16 - 56},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Laid l({400, 700}, /*strictTaps=*/true);
    int pressed = 0;
    l.pump(App({.home = Scaffold({
                    .body = SizedBox({}),
                    .bottomNavigationBar =
                        c.bottomBar ? BottomNavigationBar({.items = {{.icon = Icon(Icons::work), .label = "Jobs"},
                                                                     {.icon = Icon(Icons::people), .label = "Clients"}}})
                                    : nullptr,
                    .floatingActionButton = FloatingActionButton(
                        {.key = ValueKey("fab"), .onPressed = [&] { ++pressed; }, .child = Icon(Icons::add)}),
                    .floatingActionButtonLocation = c.location,
                })}));
    // Found by its kind, which works because the screen holds a single button of that kind, the
    // bar's items being of another.
    Rect fab = l.box(find::byKind("Button")).globalRect();
    EXPECT_EQ(fab.width, 56);
    EXPECT_EQ(fab.left, c.left);
    EXPECT_EQ(fab.top, c.top);
    // Its centre is on the bar's edge when docked: the button, drawn over the bar, takes the tap.
    l.t.tap(find::byKind("Button"));
    EXPECT_EQ(pressed, 1);
  }
}

// A snack bar over a scaffold's bottom edge would cover its floating button for its whole time,
// and over its bottom bar that bar's buttons (a form's submit button): a press there would go to
// the bar.
TEST(MaterialLayout, AFloatingButtonMovesUpOutOfAShownSnackBarsWay) {
  using L = FloatingActionButtonLocation;
  // Where the scaffold sits in the window of 700: all of it, from 300 down to 700 under a header,
  // or from 0 to 400 with a filler below. The snack bar is shown at the foot of the window, so the
  // last of these is out of its reach.
  enum class Place { whole, belowHeader, aboveFiller };
  struct Case {
    const char* name;
    const char* message;
    L location;
    bool bottomBar;
    Place place;  // of a 400 px scaffold in the 700 px window, or the whole window
    bool lifts;
  };
  const std::vector<Case> cases = {
      {"one line", "Message sent", L::endFloat, false, Place::whole, true},
      {"two lines", "Message sent\nto three recipients", L::endFloat, false, Place::whole, true},
      {"over a bottom bar", "Message sent", L::centerFloat, true, Place::whole, true},
      {"docked on a bottom bar", "Message sent", L::endDocked, true, Place::whole, true},
      {"a scaffold under a header, reaching the bottom", "Message sent", L::endFloat, false,
       Place::belowHeader, true},
      {"a scaffold ending above the bar", "Message sent", L::endFloat, false, Place::aboveFiller,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Laid l({400, 700});
    // Filled in by the body's builder, so it is null until the widget has been pumped. The
    // messenger is looked up from a context inside the scaffold.
    ScaffoldMessengerState* messenger = nullptr;
    int pressed = 0;
    Widget scaffold = Scaffold({
        .body = Builder({.builder =
                             [&](BuildContext& ctx) {
                               messenger = &ScaffoldMessenger::of(ctx);
                               return SizedBox({.key = ValueKey("body")});
                             }}),
        .bottomNavigationBar =
            c.bottomBar ? BottomNavigationBar(
                              {.key = ValueKey("nav"),
                               .items = {{.icon = Icon(Icons::work), .label = "Jobs"},
                                         {.icon = Icon(Icons::people), .label = "Clients"}}})
                        : nullptr,
        .floatingActionButton =
            FloatingActionButton({.onPressed = [&] { ++pressed; }, .child = Icon(Icons::add)}),
        .floatingActionButtonLocation = c.location,
    });
    Widget home = scaffold;
    if (c.place == Place::belowHeader)
      home = Column({.children = {SizedBox({.height = 300}), Expanded({.child = scaffold})}});
    if (c.place == Place::aboveFiller)
      home = Column({.children = {SizedBox({.height = 400, .child = scaffold}),
                                  Expanded({.child = SizedBox({})})}});
    l.pump(App({.home = home}));
    // Where the button rests without a bar. Later checks compare against this copy, both while the
    // bar shows and after it has gone.
    const Rect rest = l.box(find::byKind("Button")).globalRect();
    const Rect body = l.rect("body");
    // Looked up only where the case has a bottom bar; the checks that follow use the empty value
    // to mean that the window's own edge, at 700, is the limit.
    const std::optional<Rect> nav = c.bottomBar ? std::optional(l.rect("nav")) : std::nullopt;

    (void)messenger->showSnackBar(SnackBar({.content = Text(c.message)}));
    l.settle();
    const Rect bar = l.box(find::byKind("SnackBar")).globalRect();
    // Above the bottom bar, whose items still take presses.
    EXPECT_EQ(bar.top + bar.height, nav ? nav->top : 700);
    if (nav) EXPECT_NO_THROW(l.t.tap(find::text("Clients")));
    // Ties the height to the number of lines in the message: one line stays within 48 pixels and
    // two lines need more. The lift below is measured from the bar's actual top, so it must follow
    // the taller bar too.
    EXPECT_EQ(bar.height > 48, std::string(c.message).find('\n') != std::string::npos)
        << "the bar is as tall as its lines: " << bar.height;
    const Rect fab = l.box(find::byKind("Button")).globalRect();
    EXPECT_EQ(fab.left, rest.left);
    // With a bar 48 pixels tall at the foot of the window, its top is at 652 and the button's
    // lower edge must be at 636. The scaffold that ends at 400 has its button well above that, so
    // there the button has to stay where it was.
    if (c.lifts)
      EXPECT_EQ(fab.top + fab.height, bar.top - 16);
    else
      EXPECT_EQ(fab.top, rest.top);
    // Only the button gives way. If the body shrank instead, its content would jump each time a
    // message came and went.
    EXPECT_EQ(l.rect("body"), body);
    if (nav) EXPECT_EQ(l.rect("nav"), *nav);
    // Strict taps: a press the bar would take fails here.
    l.t.tap(find::byKind("Button"));
    EXPECT_EQ(pressed, 1) << "the press reaches the button";

    // Four seconds are enough for the message to run out. The assertion after it makes sure that
    // the bar has really gone before the button's place is compared.
    l.t.pump(std::chrono::seconds(4));
    ASSERT_FALSE(l.t.exists(find::byKind("SnackBar")));
    EXPECT_EQ(l.box(find::byKind("Button")).globalRect(), rest) << "back once the bar has gone";
  }
}

// The new page's scaffold lays out on its own, after the bar.
TEST(MaterialLayout, APageOpenedWhileASnackBarShowsHasItsButtonMovedUpToo) {
  Laid l({400, 700});
  // Gives the test a way to the navigator's state from outside the tree, so it can open a page
  // without a button for it.
  GlobalKey<NavigatorState> nav;
  ScaffoldMessengerState* messenger = nullptr;
  l.pump(App({.navigatorKey = nav, .home = Builder({.builder = [&](BuildContext& ctx) {
                                     messenger = &ScaffoldMessenger::of(ctx);
                                     return Scaffold({.body = Text("Inbox")});
                                   }})}));
  (void)messenger->showSnackBar(SnackBar({.content = Text("Message sent")}));
  l.settle();
  int pressed = 0, sent = 0;
  (void)nav.currentState()->push(PageRoute([&](BuildContext&) {
    // This scaffold did not exist when the bar was shown, so it cannot have been told of it at
    // that moment; it has to find out during its own first layout. It also has a bottom bar, which
    // the first page lacks.
    return Scaffold({.body = Text("Thread"),
                     .bottomNavigationBar = FilledButton({.key = ValueKey("send"),
                                                          .onPressed = [&] { ++sent; },
                                                          .child = Text("Send reply")}),
                     .floatingActionButton = FloatingActionButton(
                         {.key = ValueKey("fab"), .onPressed = [&] { ++pressed; },
                          .child = Icon(Icons::add)})});
  }));
  // Runs the page change to its end, so the rectangles below are the final ones and not those of a
  // moving page.
  l.t.pumpAndSettle();
  // The message must still be up at this point. Without it the button would be at rest and the
  // comparison with the bar would have nothing to measure.
  ASSERT_TRUE(l.t.exists(find::byKind("SnackBar")));
  const Rect bar = l.box(find::byKind("SnackBar")).globalRect();
  const Rect fab = l.rect("fab");
  // The bar was first shown at the window's foot. It has to move up onto the new page's bottom
  // bar, and the floating button goes 16 pixels above it in turn.
  EXPECT_EQ(bar.top + bar.height, l.rect("send").top) << "above the page's bottom bar";
  EXPECT_EQ(fab.top + fab.height, bar.top - 16);
  l.t.tap(find::byKey(ValueKey("fab")));
  EXPECT_EQ(pressed, 1);
  // The button in the bottom bar must be reachable while the message shows. Strict taps would
  // throw here if the snack bar lay over it.
  l.t.tap(find::text("Send reply"));
  EXPECT_EQ(sent, 1);
}

// An action that centres its content (a counter badge) is as wide as the badge, as in a row:
// stretched to the room left it would lie over the title and the back button.
TEST(MaterialLayout, AppBarActionsTakeTheWidthTheyNeed) {
  // 800 wide, so a badge stretched over the room left of the copy button would be far wider than
  // the limit of 200 checked below.
  Laid l({800, 400});
  int backs = 0;
  l.pump(App({.home = Scaffold({.appBar = AppBar({
                                    .leading = IconButton({.key = ValueKey("back"),
                                                           .onPressed = [&] { ++backs; },
                                                           .child = Icon(Icons::arrow_back)}),
                                    .title = Text("Logs", {.key = ValueKey("title")}),
                                    .actions = {Container({.key = ValueKey("badge"),
                                                           .alignment = Alignments::center,
                                                           .padding = EdgeInsets::symmetric(8, 2),
                                                           .child = Text("3 errors")}),
                                                IconButton({.key = ValueKey("copy"),
                                                            .onPressed = [] {},
                                                            .child = Icon(Icons::content_copy)})},
                                })})}));
  Rect back = l.rect("back"), title = l.rect("title"), badge = l.rect("badge"), copy = l.rect("copy");
  EXPECT_LT(badge.width, 200) << "about its text's width";
  EXPECT_GE(badge.left, title.left + title.width);
  // The actions sit next to each other at the right end without a gap, so the badge ends exactly
  // where the copy button starts.
  EXPECT_EQ(badge.left + badge.width, copy.left);
  EXPECT_GE(title.left, back.left + back.width);
  // The rectangles show the layout; the strict tap shows that nothing invisible lies over the back
  // button either.
  l.t.tap(find::byKey(ValueKey("back")));
  EXPECT_EQ(backs, 1);
}

TEST(MaterialLayout, ListTilesTakeTheirHeightsAndPlaceLeadingTitleAndTrailing) {
  Laid l({400, 400});
  l.pump(App({.home = Column({.children = {
                                  ListTile({.key = ValueKey("one"), .title = Text("One line")}),
                                  ListTile({.key = ValueKey("two"),
                                            .leading = Icon(Icons::person),
                                            .title = Text("Two", {.key = ValueKey("t2")}),
                                            .subtitle = Text("lines", {.key = ValueKey("s2")}),
                                            .trailing = Icon(Icons::chevron_right)}),
                                  ListTile({.key = ValueKey("dense"), .title = Text("Dense"), .dense = true}),
                              }})}));
  // A tile's height depends on what it holds: 56 for one line, 72 with a subtitle, 48 when dense.
  // The second tile starting at 56 also shows that the first takes no more than its height.
  EXPECT_EQ(l.rect("one").height, 56);
  EXPECT_EQ(l.rect("two"), (Rect{0, 56, 400, 72}));
  EXPECT_EQ(l.rect("dense").height, 48);
  Rect t2 = l.rect("t2"), s2 = l.rect("s2");
  // Of the 72 pixels, 40 are the leading's room, which leaves 32 for the padding at the edge and
  // the gap. The icon itself may be smaller; the title does not move with it.
  EXPECT_EQ(t2.left, 72) << "after a 40-pixel leading and its gap";
  EXPECT_EQ(s2.top, t2.top + t2.height) << "the subtitle under the title";
  // The icon has no key, so it is found by its code point. Its right edge keeps 16 pixels from the
  // tile's.
  Rect chevron = l.box(find::icon(Icons::chevron_right.codePoint)).globalRect();
  EXPECT_EQ(chevron.left + chevron.width, 400 - 16);
}

// When cairo already has a current point, an arc is joined to it with a straight line. The radio
// is painted after a text, so its circle has to start a path of its own, or a stroke would run
// across the page from wherever the drawing last stood.
TEST(MaterialLayout, ARadioAfterTextPaintsOnlyItsCircle) {
  Laid l({400, 200});
  l.pump(
      App({.home = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                           .children = {Text("Who supplies the unit?", {.key = ValueKey("label")}),
                                        Padding({.padding = EdgeInsets::fromLTRB(200, 40, 0, 0),
                                                 .child = Radio({.key = ValueKey("radio"),
                                                                 .selected = true,
                                                                 .onSelected = [] {}})})}})}));
  const Rect label = l.rect("label");
  const Rect radio = l.rect("radio");
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 200);
  cairo_t* cr = cairo_create(s);
  l.tree.paint(cr, Colors::white);
  // Between the text and the radio, and beside the radio, the surface stays blank.
  auto [first, last] =
      inkColumns(s, int(label.top + label.height) + 1, int(radio.top + radio.height));
  // The band reaches from just under the label to the foot of the radio. A joining stroke would
  // come from the left, where the label is, and make the first inked column smaller than the
  // radio's left edge.
  EXPECT_GE(first, int(radio.left)) << "no stroke joins the text to the circle";
  EXPECT_LE(last, int(radio.left + radio.width));
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

// Controls whose width follows their parent are put in a box 300 wide, so the expected width is
// 300 and the height is the control's own. The others are left free in both directions.
TEST(MaterialLayout, ControlsTakeTheirUsualSizes) {
  struct Case {
    const char* name;
    std::function<Widget()> build;
    Size expected;
  };
  const Case cases[] = {
      {"checkbox", [] { return Checkbox({.onChanged = [](std::optional<bool>) {}}); }, {40, 40}},
      {"switch", [] { return Switch({.onChanged = [](bool) {}}); }, {52, 32}},
      {"radio", [] { return Radio({.onSelected = [] {}}); }, {40, 40}},
      {"circular progress", [] { return CircularProgressIndicator(); }, {36, 36}},
      {"linear progress", [] { return SizedBox({.width = 300, .child = LinearProgressIndicator()}); },
       {300, 4}},
      {"slider", [] { return SizedBox({.width = 300, .child = Slider({.onChanged = [](double) {}})}); },
       {300, 48}},
      {"text field", [] { return SizedBox({.width = 300, .child = TextField({})}); }, {300, 56}},
      {"tab bar",
       [] {
         // The controller's length has to match the number of tabs, here three.
         return SizedBox({.width = 300,
                          .child = TabBar({.controller = std::make_shared<TabController>(
                                               TabController::Options{.length = 3}),
                                           .tabs = {{.text = "A"}, {.text = "B"}, {.text = "C"}}})});
       },
       {300, 48}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Laid l({800, 600});
    // The outer Align frees the control from the window's size. The inner one, with both factors
    // at 1, shrinks to exactly its child, so its key gives the size of a control that carries no
    // key itself.
    l.pump(App({.home = Align({.alignment = Alignments::topLeft,
                               .child = Align({.key = ValueKey("it"),
                                              .widthFactor = 1,
                                              .heightFactor = 1,
                                              .child = c.build()})})}));
    EXPECT_EQ(l.rect("it").width, c.expected.width);
    EXPECT_EQ(l.rect("it").height, c.expected.height);
  }
}

// The bar measures its tabs at an unbounded width: padded text must stay one unwrapped line.
TEST(MaterialLayout, AScrollableTabBarIsAsTallAsItsPaddedTabsNeed) {
  const auto tab = [] {
    return Padding({.padding = EdgeInsets::symmetric(16, 20), .child = Text("Materials")});
  };
  // Filled from a tester in a scope of its own, so the single tab is measured first and that
  // tester is gone before the bar is laid out.
  Rect one;
  {
    Laid alone({800, 600});
    alone.pump(App({.home = Align({.alignment = Alignments::topLeft,
                                   .child = Align({.key = ValueKey("it"),
                                                   .widthFactor = 1,
                                                   .heightFactor = 1,
                                                   .child = tab()})})}));
    one = alone.rect("it");
  }
  Laid l({800, 600});
  l.pump(App({.home = Align({.alignment = Alignments::topLeft,
                             .child = Align({.key = ValueKey("it"),
                                             .widthFactor = 1,
                                             .heightFactor = 1,
                                             .child = TabBar({.controller = std::make_shared<TabController>(
                                                                  TabController::Options{.length = 2}),
                                                              .tabs = {{.child = tab()}, {.child = tab()}},
                                                              .isScrollable = true})})})}));
  // Two tabs side by side, each with 32 pixels more than its content, 16 on either side, and a
  // height 16 above that of the content. Were the text wrapped while the bar measured it, the
  // height would come out too large and the width too small.
  EXPECT_EQ(l.rect("it").height, one.height + 16);
  EXPECT_EQ(l.rect("it").width, 2 * (one.width + 32));
}

// The field stands at the window's top left, so its frame, which is given relative to the field's
// own box, can be compared directly with the window coordinates of the label and the help text.
TEST(MaterialLayout, TextFieldsLiftTheirLabelAndPutHelpTextUnderTheFrame) {
  Laid l({400, 300});
  auto text = TextEditingController::create();
  l.pump(App({.home = Align(
                  {.alignment = Alignments::topLeft,
                   .child = SizedBox({.width = 300,
                                      .child = TextField({.controller = text,
                                                          .decoration = {.labelText = "Email",
                                                                         .helperText = "We never share it"}})})})}));
  auto& field = dynamic_cast<RenderTextField&>(l.box(find::byKind("EditableText")));
  Rect label = l.box(find::text("Email")).globalRect();
  Rect helper = l.box(find::text("We never share it")).globalRect();
  EXPECT_GT(label.top, field.frame().top) << "an empty field shows its label inside";
  EXPECT_GE(helper.top, field.frame().top + field.frame().height);
  // Copies, because the reference to the field shows the new values after the next frame.
  const Rect frame = field.frame();
  const Size size = field.size();
  text->setText("a@b.c");
  l.t.pump();
  label = l.box(find::text("Email")).globalRect();
  // Once there is text, the label's lower edge must be at or above the frame's top, so that it
  // does not lie over the text.
  EXPECT_LE(label.top + label.height, field.frame().top) << "with text the label sits above";
  // Rising, the label takes the room kept for it: the field and what follows stay put.
  EXPECT_EQ(field.frame(), frame);
  EXPECT_EQ(field.size(), size);
  // The help text is looked up again and must not have moved: whatever follows the field would
  // otherwise jump when the first character is typed.
  EXPECT_NEAR(l.box(find::text("We never share it")).globalRect().top, helper.top, 0.01);
}

TEST(MaterialLayout, AMultiLineFieldGrowsWithItsTextBetweenItsLineLimits) {
  struct Case {
    const char* name;
    int maxLines;
    std::optional<int> minLines;
    // Frame heights for 1..6 lines of text, compared with the one before: grew or stayed.
    std::vector<bool> grows;  // from 2 lines on
  };
  // Read as 2, 3, 4, 5 and 6 lines against the line before. With two to four lines, the second
  // line fits in the minimum (false), the third and fourth make the frame grow (true), and later
  // ones scroll inside it (false). Without a minimum, a limit of three means a fixed height of
  // three; a limit of 0 means no limit.
  const std::vector<Case> cases = {
      {"two to four lines", 4, 2, {false, true, true, false, false}},
      {"fixed at three lines", 3, {}, {false, false, false, false, false}},
      {"one line on, no limit", 0, 1, {true, true, true, true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Laid l({400, 600});
    auto text = TextEditingController::create();
    l.pump(App({.home = Align({.alignment = Alignments::topLeft,
                               .child = SizedBox({.width = 300,
                                                  .child = TextField({.controller = text,
                                                                      .maxLines = c.maxLines,
                                                                      .minLines = c.minLines})})})}));
    std::string lines = "line 1";
    double before = 0;
    // The single line serves as the first height to compare with and has no expectation of its
    // own, which is why the list is indexed by n - 2: two lines look at entry 0 and six lines at
    // entry 4.
    for (int n = 1; n <= 6; ++n) {
      if (n > 1) lines += "\nline " + std::to_string(n);
      text->setText(lines);
      l.t.pump();
      double h = dynamic_cast<RenderTextField&>(l.box(find::byKind("EditableText"))).frame().height;
      if (n > 1) EXPECT_EQ(h > before, c.grows[n - 2]) << n << " lines";
      before = h;
    }
  }
}

TEST(MaterialLayout, DialogsCentreAndMenusStayInsideTheWindow) {
  Laid l({1000, 700});
  // Holds the pending answers outside the handlers, so they live until the test ends. They are
  // optional because nothing has been asked before the buttons are tapped.
  std::optional<base::Future<std::optional<bool>>> answer;
  std::optional<base::Future<std::optional<std::string>>> chosen;
  l.pump(App({.home = Builder({.builder = [&](BuildContext& c) {
                // The handlers run after the builder has returned, so they take this pointer by
                // value. Captured by reference like the rest, it would refer to a local variable
                // that no longer exists.
                BuildContext* ctx = &c;
                return Column({.children = {
                                   TextButton({.onPressed =
                                                   [&, ctx] {
                                                     answer = showDialog<bool>(
                                                         *ctx, {.builder = [](BuildContext&) {
                                                           return AlertDialog(
                                                               {.title = Text("Delete job?"),
                                                                .content = Text("This cannot be undone."),
                                                                .actions = {TextButton(
                                                                    {.onPressed = [] {},
                                                                     .child = Text("Cancel")})}});
                                                         }});
                                                   },
                                               .child = Text("Ask")}),
                                   TextButton({.onPressed =
                                                   [&, ctx] {
                                                     // Asks for the menu 10 pixels from the window's
                                                     // lower right corner, where no menu of the minimum
                                                     // width of 112 can fit.
                                                     chosen = showMenu(
                                                         *ctx, {.items = {{.value = "a", .child = Text("Edit")},
                                                                          {.value = "b", .child = Text("Remove")}},
                                                                .position = Offset{990, 690}});
                                                   },
                                               .child = Text("Menu")}),
                               }});
              }})}));
  l.t.tap(find::text("Ask"));
  auto& dialog = dynamic_cast<RenderDialog&>(l.box(find::byKind("Dialog")));
  // The dialog's box covers more than the visible panel, and the panel is given relative to that
  // box. The checks therefore add the two to get window coordinates.
  Rect surface = dialog.surface();
  Rect frame = dialog.globalRect();
  EXPECT_EQ(surface.width, 560) << "the widest a dialog grows";
  // The panel's middle against the middle of the 1000 x 700 window. With a width of 560 it starts
  // at 220 and ends at 780.
  EXPECT_NEAR(frame.left + surface.left + surface.width / 2, 500, 0.5);
  EXPECT_NEAR(frame.top + surface.top + surface.height / 2, 350, 0.5);
  Rect cancel = l.box(find::text("Cancel")).globalRect();
  EXPECT_LE(cancel.left + cancel.width, frame.left + surface.left + surface.width - 24);
  EXPECT_GT(cancel.top, l.box(find::text("This cannot be undone.")).globalRect().top);
  // Closes the dialog by a tap beside it. This has to come before the next step, since its barrier
  // lies over the page and a strict tap on the menu button would be refused.
  l.t.tapBarrier();
  EXPECT_FALSE(l.t.exists(find::byKind("Dialog")));

  l.t.tap(find::text("Menu"));
  auto& menu = dynamic_cast<RenderMenu&>(l.box(find::byKind("Menu")));
  Rect m = menu.surface();
  // The menu must end at 992 and 692 or before, so it was moved up and to the left from the
  // requested point instead of being cut off or made narrower than 112.
  EXPECT_LE(m.left + m.width, 1000 - 8) << "pushed back inside from the right edge";
  EXPECT_LE(m.top + m.height, 700 - 8);
  EXPECT_GE(m.width, 112);
}

TEST(MaterialLayout, MenusOpenUnderTheirAnchor) {
  Laid l({800, 600});
  std::string chosen;
  // Keeps the button away from the window's edges. There is room below and to the right, so the
  // menu can open at its normal place and is not pushed back as in the test before.
  l.pump(App({.home = Align({.alignment = Alignment{-0.5, -0.6},
                             .child = PopupMenuButton({.key = ValueKey("more"),
                                                       .itemBuilder =
                                                           [](BuildContext&) {
                                                             return std::vector<PopupMenuItem>{
                                                                 {.value = "edit", .child = Text("Edit")},
                                                                 {.value = "delete", .child = Text("Delete")}};
                                                           },
                                                       .onSelected = [&](const std::string& v) { chosen = v; }})})}));
  Rect anchor = l.rect("more");
  l.t.tap(find::byKey(ValueKey("more")));
  auto& menu = dynamic_cast<RenderMenu&>(l.box(find::byKind("Menu")));
  Rect m = menu.surface();
  Rect frame = menu.globalRect();
  // The menu's surface is relative to its box, so the two are added before comparing them with the
  // button's place in the window.
  EXPECT_NEAR(frame.left + m.left, anchor.left, 0.01) << "aligned with the anchor's start";
  EXPECT_NEAR(frame.top + m.top, anchor.top + anchor.height, 0.01) << "right under it";
  // The tap also shows that the items of the opened menu can be reached, and that the value of the
  // chosen one gets to the handler.
  l.t.tap(find::text("Delete"));
  EXPECT_EQ(chosen, "delete");
}

// Two lists 200 wide at the two ends of a window 600 wide: the left from 0 to 200, the right from
// 400 to 600, with 200 pixels between them that belong to neither.
TEST(DragAndDrop, AnItemDraggedFromOneListToTheOtherIsDroppedOnTheTargetUnderThePointer) {
  Laid l({600, 400});
  std::vector<std::string> left{"Pipe", "Valve"}, right;
  std::vector<bool> ended;
  auto column = [&](const char* key, std::vector<std::string>& items, bool draggable) {
    // Values travel as std::any. The type is checked here, before a drop is accepted, so the cast
    // in onAccept meets a string and cannot throw.
    return DragTarget({.key = ValueKey(key),
                       .onWillAccept = [](const std::any& v) { return v.type() == typeid(std::string); },
                       .onAccept =
                           [&items](const std::any& v) { items.push_back(std::any_cast<std::string>(v)); },
                       .builder = [&, draggable](BuildContext&, bool hovering) -> Widget {
                         std::vector<Widget> rows;
                         for (const auto& item : items) {
                           Widget row = SizedBox({.height = 40, .child = Text(item)});
                           // Only rows built as draggable can be picked up, which is the left
                           // list. The handler notes for each drag whether a target took the item.
                           rows.push_back(draggable ? Draggable({.data = item,
                                                                 .onDragEnd = [&](bool ok) { ended.push_back(ok); },
                                                                 .child = row})
                                                    : row);
                         }
                         return Container({.color = hovering ? Colors::blue : Colors::white,
                                           .width = 200,
                                           .height = 300,
                                           .child = Column({.children = std::move(rows)})});
                       }});
  };
  auto build = [&] {
    return App({.home = Row({.mainAxisAlignment = MainAxisAlignment::spaceBetween,
                             .crossAxisAlignment = CrossAxisAlignment::start,
                             .children = {column("left", left, true), column("right", right, false)}})});
  };
  l.pump(build());
  Rect from = l.box(find::text("Valve")).globalRect();
  // The distance is worked out from where the text stands now, so its left edge ends 50 pixels
  // inside the right list, at about x 450.
  Rect to = l.rect("right");
  // Onto the right list: accepted there.
  l.t.drag(find::text("Valve"), {to.left + 50 - from.left, 0});
  EXPECT_EQ(right, std::vector<std::string>{"Valve"});
  // Both sides hear of the drop: the target has the value, and the dragged row learns that it was
  // accepted. The left list keeps its item, as nothing here removes it.
  EXPECT_EQ(ended, std::vector<bool>{true});
  // Dropped between the lists: nobody takes it.
  l.t.drag(find::text("Pipe"), {250 - from.left, 0});
  // Let go at about x 250, in the gap between the lists. The right list stays as it was, and the
  // end of the drag is reported with false.
  EXPECT_EQ(right, std::vector<std::string>{"Valve"});
  EXPECT_EQ(ended, (std::vector<bool>{true, false}));
  EXPECT_FALSE(l.t.exists(find::byKind("IgnorePointer"))) << "the feedback is gone after the drop";
}

TEST(HitTesting, TheInnermostBoxUnderThePointComesFirstAndABarrierBlocksWhatIsBehind) {
  Laid l({400, 300});
  int taps = 0;
  auto screen = [&](bool barrier) {
    // The detector is in the middle: 100 x 40 in a window of 400 x 300 covers x 150 to 250 and y
    // 130 to 170.
    std::vector<Widget> layers{Center(GestureDetector(
        {.onTap = [&] { ++taps; }, .child = Box("button", 100, 40)}))};
    // Added last, so it is on top: later children of a stack are painted over earlier ones and are
    // asked first for a hit.
    if (barrier) layers.push_back(makePrimitive(ModalBarrierProps{}));
    return Stack({.fit = StackFit::expand, .children = std::move(layers)});
  };
  l.pump(screen(false));
  // The window's middle lies inside the button. From the detector's corner at 150, 130 that point
  // is 50, 20, the local position checked below.
  auto hits = l.tree.hitTest({200, 150});
  ASSERT_FALSE(hits.empty());
  EXPECT_STREQ(hits.path().front().box->kindName(), "GestureDetector")
      << "the sized box inside takes no hit of its own, so the path starts at the detector";
  EXPECT_NEAR(hits.path().front().local.dx, 50, 0.01) << "in the detector's own coordinates";
  EXPECT_NEAR(hits.path().front().local.dy, 20, 0.01);
  // The path runs outward from the innermost box, so its last entry is the root.
  EXPECT_EQ(hits.path().back().box, l.tree.root());
  // An empty result, and not a path that holds just the root: layout boxes without any handler do
  // not count as hit.
  EXPECT_TRUE(l.tree.hitTest({10, 10}).empty()) << "empty space takes no hit";

  l.pump(screen(true));
  hits = l.tree.hitTest({200, 150});
  ASSERT_FALSE(hits.empty());
  EXPECT_STREQ(hits.path().front().box->kindName(), "ModalBarrier");
  for (const auto& entry : hits.path())
    EXPECT_STRNE(entry.box->kindName(), "GestureDetector") << "nothing under the barrier is hit";
}

// Offsets count code points: "ñ", "º" and "é" take two bytes each.
TEST(HitTesting, ATextPositionComesFromTheParagraphsLayoutAndRoundTripsWithItsCaret) {
  // The first line has 11 code points, so its newline is at offset 11. Counted in bytes it would
  // be at 14, because three of its letters take two bytes, and a mix-up of the two would show from
  // the second letter on.
  const std::string text = "Año 1º café\nsegunda línea que se parte en dos";
  for (TextAlign align : {TextAlign::start, TextAlign::center}) {
    Laid l({160, 300});
    l.pump(App(
        {.home = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                         .children = {Text(text, {.key = ValueKey("t"), .textAlign = align})}})}));
    auto& p = dynamic_cast<RenderParagraph&>(l.box(find::byKey(ValueKey("t"))));
    // With the newline alone there would be two lines. The third proves that the loop below also
    // crosses a soft wrap, where two positions on screen share one offset.
    ASSERT_GE(p.lineCount(), 3) << "the second line wraps in 160 pixels";
    const int count = codePointCount(text);
    // Includes count itself, since the caret can also stand behind the last character.
    for (int i = 0; i <= count; ++i) {
      Rect caret = p.caretRect(i);
      EXPECT_EQ(caret.width, 0);
      EXPECT_GT(caret.height, 8);
      // A wrapped line's end and the next line's start are one offset: the caret shows the latter.
      EXPECT_EQ(p.offsetAt({caret.left + 0.25, caret.top + caret.height / 2}), i)
          << "offset " << i << ", align " << int(align);
    }
    // Carets at the start of the text and before the newline, used as reference points for clicks
    // beside and beyond the first line.
    const Rect first = p.caretRect(0), newline = p.caretRect(11);
    EXPECT_EQ(p.offsetAt({first.left - 50, first.top + 2}), 0) << "left of the text";
    EXPECT_EQ(p.offsetAt({newline.left + 100, newline.top + 2}), 11)
        << "past the first line's end: before its newline";
    // A click 40 pixels under the text must give the same offset as one just inside its last line
    // at the same x, and so not simply the end of the text.
    EXPECT_EQ(p.offsetAt({80, p.size().height + 40}), p.offsetAt({80, p.size().height - 2}))
        << "below the text: on its last line";
    // The layout's facility answers in window coordinates.
    Rect box = l.rect("t");
    // The paragraph works in its own coordinates. Through the layout the point is in the window's,
    // so the box's corner is added, and the same click must give the same 11.
    auto& layout = *EngineLayout::of(l.t.binding());
    EXPECT_EQ(layout.textOffsetAt(l.t.findOne(find::byKey(ValueKey("t"))),
                                  {box.left + newline.left + 100, box.top + newline.top + 2}),
              11);
  }
}

// The text is longer than a field 200 wide can show, so with the caret at its end the content has
// to be shifted, and clicks have to be read with that shift.
TEST(HitTesting, AFieldsCaretIsWhereItsTextShowsAlsoWhenALongLineScrolls) {
  Laid l({400, 200});
  auto text = TextEditingController::create("Invoice 2231 for the furnace in the north wing");
  auto focus = FocusNode::create();
  l.pump(App({.home = Align({.alignment = Alignments::topLeft,
                             .child = SizedBox({.width = 200,
                                                .child = TextField({.controller = text,
                                                                    .focusNode = focus})})})}));
  auto& layout = *EngineLayout::of(l.t.binding());
  Element& field = l.t.findOne(find::byKind("EditableText"));
  // Asking without focus is allowed and gives an empty result.
  EXPECT_FALSE(layout.caretRectOf(field)) << "no caret before the field is focused";
  focus->requestFocus();
  l.settle();
  auto& box = dynamic_cast<RenderTextField&>(l.box(find::byKind("EditableText")));
  // The frame is relative to the field's box, while carets come in window coordinates. Adding the
  // corner gives one rectangle the carets can be checked against.
  const Rect at0 = box.globalRect();
  const Rect frame{at0.left + box.frame().left, at0.top + box.frame().top, box.frame().width,
                   box.frame().height};
  // The start, the end of the first word, and the end of the text. The last one makes the line
  // scroll; the other two lie in its first part.
  for (int at : {0, 7, codePointCount(text->text())}) {
    text->setSelection(TextSelection::collapsed(at));
    l.settle();
    auto caret = layout.caretRectOf(field);
    ASSERT_TRUE(caret) << at;
    // The caret must stay within the part of the frame that shows text: 16 pixels from the left
    // with half a pixel of tolerance, and 14 from the right.
    EXPECT_GE(caret->left, frame.left + 16 - 0.5) << at;
    EXPECT_LE(caret->left + caret->width, frame.left + frame.width - 14) << "kept in view: " << at;
    EXPECT_GT(caret->top, frame.top);
    EXPECT_LT(caret->top + caret->height, frame.top + frame.height);
    // Run at each position, the scrolled one included: an offset read without the shift would land
    // several characters too far left.
    EXPECT_EQ(layout.textOffsetAt(field, {caret->left + 0.25, caret->top + caret->height / 2}), at)
        << "a click on the caret puts it back there";
  }
}

// The remainder lies between 0 and 360. Row 0 is 40 tall, row 1 is 77 and row 10 is 370 % 361 + 40
// = 49. Neighbours differ strongly, so a list that assumed one height for its rows would put them
// in the wrong place.
double rowHeight(int i) { return 40.0 + (i * 37 % 361); }  // 40 to 400 pixels

// The height follows from the index alone, so a test can work out where a row belongs without
// having it built.
Widget Rows(std::shared_ptr<ScrollController> controller, int count, bool reverse = false) {
  return ListViewBuilder({.controller = std::move(controller),
                          .reverse = reverse,
                          .itemCount = count,
                          .itemBuilder = [](BuildContext&, int i) {
                            return SizedBox({.key = ValueKey("row" + std::to_string(i)),
                                             .height = rowHeight(i)});
                          }});
}

TEST(LazyListLayout, RowsOfAnyHeightAreBuiltWhereTheViewIsAndTheScrollRangeSettles) {
  const int count = 200;
  const double view = 600;
  double exact = 0;
  // The true length of the whole list. The list itself cannot know it until the rows have been
  // built, so it serves as the final check.
  for (int i = 0; i < count; ++i) exact += rowHeight(i);
  Laid l({300, view});
  auto controller = ScrollController::create();
  l.pump(Rows(controller, count));
  l.settle();
  auto& list = dynamic_cast<LazyListElement&>(l.t.findOne(find::byKind("ListView")));
  auto& viewport = dynamic_cast<RenderListViewport&>(l.box(find::byKind("ListView")));
  EXPECT_EQ(l.rect("row0"), (Rect{0, 0, 300, 40}));

  auto checkView = [&] {
    double offset = controller->offset();
    auto [first, last] = list.builtRange();
    // The rows that exist must be the ones the viewport asks for at this offset, no fewer and no
    // more. The range is half open: last is the first row not built.
    EXPECT_EQ(std::pair(first, last), viewport.neededRange()) << "at offset " << offset;
    // Every row that shows is built, and sits where the rows above it end.
    for (int i = first; i < last; ++i) {
      Rect r = l.rect("row" + std::to_string(i));
      // A row's place on screen is its start within the whole list less the scroll offset, so rows
      // stay joined even while the starts are still being corrected.
      EXPECT_NEAR(r.top, viewport.startOf(i) - offset, 0.01) << "row " << i;
      EXPECT_EQ(r.height, rowHeight(i));
    }
    // The first built row begins at or above the top edge, and the last one ends at or below the
    // bottom edge. Near the list's end the view may be longer than what is left, hence the smaller
    // of the two.
    EXPECT_LE(viewport.startOf(first) - offset, 0.0) << "the top of the view is covered";
    EXPECT_GE(viewport.startOf(last) - offset, std::min(view, viewport.totalExtent() - offset) - 0.01)
        << "the bottom of the view is covered";
  };
  // The range can change on each step, as rows are measured and estimates replaced. Even if each
  // row were 400 tall, 200 rows would be 80000 pixels, about 134 views of 600, so 400 steps are
  // reached only if the range keeps running away.
  for (int steps = 0; controller->offset() < controller->maxScrollExtent(); ++steps) {
    ASSERT_LT(steps, 400);
    // The last jump may ask for more than the range allows. It has to be held to the end, or the
    // last row would not finish exactly at the view's lower edge as checked below.
    controller->jumpTo(controller->offset() + view);
    l.settle();
    checkView();
  }
  EXPECT_NEAR(controller->maxScrollExtent(), exact - view, 0.01)
      << "once every row was seen the range is exact";
  Rect lastRow = l.rect("row" + std::to_string(count - 1));
  EXPECT_NEAR(lastRow.top + lastRow.height, view, 0.01) << "the last row ends at the bottom";

  // Goes back in one jump. The first rows were left behind long ago and have to be built again, at
  // the same places as at the start.
  controller->jumpTo(0);
  l.settle();
  checkView();
  EXPECT_EQ(l.rect("row0"), (Rect{0, 0, 300, 40}));
  EXPECT_EQ(list.builtRange().first, 0);
}

TEST(LazyListLayout, AShortListOfTallRowsScrollsToItsLastRow) {
  // Every row is built at once, so the layout never asks for more; the rows are taller than the
  // list's estimate, which alone would end the range 240 pixels early.
  Laid l({300, 300});
  auto controller = ScrollController::create();
  l.pump(ListViewBuilder({.controller = controller,
                          .itemCount = 6,
                          .itemBuilder = [](BuildContext&, int i) {
                            return SizedBox(
                                {.key = ValueKey("tall" + std::to_string(i)), .height = 90});
                          }}));
  l.settle();
  // Six rows of 90 are 540 pixels, less the view of 300. The range has to come from the measured
  // rows although no further frame was requested for them.
  EXPECT_EQ(controller->maxScrollExtent(), 240);
  controller->jumpTo(240);
  l.settle();
  EXPECT_EQ(controller->offset(), 240);
  // The last row starts at 5 x 90 = 450 in the list, which is 450 - 240 = 210 in the view, and so
  // ends exactly at 300.
  EXPECT_EQ(l.rect("tall5"), (Rect{0, 210, 300, 90}));
  // Row 0 lies wholly above the view at this point. Bringing it back has to take the offset to 0,
  // not just to where a part of the row shows.
  l.t.ensureVisible(find::byKey(ValueKey("tall0")));
  EXPECT_EQ(controller->offset(), 0);
}

TEST(LazyListLayout, AReversedListStartsAtTheBottomAndScrollsUp) {
  Laid l({300, 600});
  auto controller = ScrollController::create();
  l.pump(Rows(controller, 50, /*reverse=*/true));
  l.settle();
  // Row 0 stands at the foot: 600 - 40 = 560. Row 1, 77 tall, stands on top of it and starts at
  // 483. The offset is still 0, as it counts from the bottom.
  EXPECT_EQ(l.rect("row0"), (Rect{0, 560, 300, 40}));
  EXPECT_EQ(l.rect("row1"), (Rect{0, 560 - rowHeight(1), 300, rowHeight(1)}));
  controller->jumpTo(100);
  l.settle();
  // An offset of 100 moves the content down by as much, 560 + 100 = 660. The row is now below the
  // window of 600 and still has a box to ask.
  EXPECT_EQ(l.rect("row0").top, 660) << "scrolling moves a reversed list down";
}

TEST(StrictTaps, ATapMustLandOnItsTarget) {
  struct Case {
    const char* name;
    std::function<Widget(std::function<void()>)> build;
    // A part of the message the refused tap must carry. Checking the reason, and not just that it
    // failed, keeps one case from passing because of another's fault.
    const char* failure;  // empty: the tap lands
  };
  const Case cases[] = {
      {"a visible button",
       [](auto tap) { return Center(TextButton({.onPressed = tap, .child = Text("Go")})); }, ""},
      {"a zero-size detector",
       [](auto tap) {
         // The box forces the width to 0 while the text inside is still found. The handler exists,
         // but no point on screen could reach it.
         return Center(SizedBox({.width = 0, .height = 40,
                                 .child = GestureDetector({.onTap = tap, .child = Text("Go")})}));
       },
       "it has no size"},
      {"a button under a coloured box",
       [](auto tap) {
         // The four edges at 0 make the container as large as the stack, and as the last child it
         // lies over the button. The message has to name what is in the way.
         return Stack({.children = {Center(TextButton({.onPressed = tap, .child = Text("Go")})),
                                    Positioned({.left = 0, .top = 0, .right = 0, .bottom = 0,
                                                .child = Container({.color = Colors::white})})}});
       },
       "Container lies over it"},
      {"a button below the window's edge",
       [](auto tap) {
         return Stack({.children = {Positioned({.left = 10, .top = 900,
                                                .child = TextButton({.onPressed = tap, .child = Text("Go")})})}});
       },
       "outside the window"},
      {"a button half cut off by the window's edge: the part that shows takes the tap",
       [](auto tap) {
         // The window ends at 300 and the button starts at 285, so 15 pixels of it show. The tap
         // has to go to that part and not to the middle of the whole button, which may be outside.
         return Stack({.children = {Positioned({.left = 10, .top = 285,
                                                .child = TextButton({.onPressed = tap, .child = Text("Go")})})}});
       },
       ""},
      {"a button scrolled out of a short scroll view, though inside the window",
       [](auto tap) {
         // The scroll view is 100 tall and the button starts 150 down its content. That point
         // would be inside the window, so looking at the window alone is not enough; the clip of
         // the scroll view counts too.
         return Column({.children = {SizedBox(
                            {.height = 100,
                             .child = SingleChildScrollView({.child = Column(
                                                                 {.children = {SizedBox({.height = 150}),
                                                                               TextButton({.onPressed = tap,
                                                                                           .child = Text("Go")})}})})})}});
       },
       "scrolled out of view"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Laid l({400, 300}, /*strictTaps=*/true);
    int taps = 0;
    l.pump(App({.home = c.build([&] { ++taps; })}));
    // An empty text marks the cases in which the tap must arrive. They are done after counting it.
    if (std::string(c.failure).empty()) {
      l.t.tap(find::text("Go"));
      EXPECT_EQ(taps, 1);
      continue;
    }
    // Written as try and catch instead of EXPECT_THROW because the message is checked as well.
    try {
      l.t.tap(find::text("Go"));
      ADD_FAILURE() << "the tap was let through";
    } catch (const std::logic_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.failure), std::string::npos) << e.what();
    }
    // A refused tap must not run the handler first and throw afterwards.
    EXPECT_EQ(taps, 0);
  }
}

// Blank space counts: the gap between cards, plain text and padding all sit in the scroll view.
TEST(WheelScroll, AScrollViewMovesUnderBlankSpaceButNotUnderADialogAboveIt) {
  Laid l({400, 600});
  auto controller = ScrollController::create();
  std::vector<Widget> cards;
  // Padding and gaps alone make 20 x 32 + 19 x 24 = 1096 pixels, well over the window of 600, so
  // the three moves of 40 below stay within the range.
  for (int i = 0; i < 20; ++i)
    cards.push_back(Card({.child = Padding({.padding = EdgeInsets::all(16),
                                            .child = Text("Card " + std::to_string(i))})}));
  l.pump(App({.home = Scaffold({.body = SingleChildScrollView(
                                    {.controller = controller,
                                     .padding = EdgeInsets::all(16),
                                     .child = Column({.spacing = 24, .children = cards})})})}));
  l.settle();
  auto* layout = EngineLayout::of(l.t.binding());
  // One point over the first cards, one in the 16-pixel padding at the left edge, and one in the
  // corner at the lower right. None of them has to be on something that takes taps.
  for (Offset at : {Offset{200, 80}, Offset{8, 300}, Offset{390, 590}}) {
    SCOPED_TRACE(testing::Message() << at.dx << "," << at.dy);
    const double before = controller->offset();
    EXPECT_TRUE(layout->scrollBy(at, {0, 40}));
    l.settle();
    EXPECT_EQ(controller->offset(), before + 40);
  }

  // An element of the page serves as the context, which is enough to open the dialog over that
  // page.
  auto& context = l.t.findOne(find::text("Card 0"));
  (void)showDialog<bool>(context, {.builder = [](BuildContext&) {
                           return AlertDialog({.title = Text("Sure?")});
                         }});
  l.settle();
  const double before = controller->offset();
  // The result tells the caller whether something moved. The point is in the middle of the page
  // that scrolled a moment ago, so the dialog's barrier is the only thing that can have stopped
  // it.
  EXPECT_FALSE(layout->scrollBy({200, 300}, {0, 40})) << "the barrier covers the page";
  EXPECT_EQ(controller->offset(), before);
}

// The painted host's wheel: what lies under the pointer scrolls, the way it can still move.
TEST(WheelScroll, TheListUnderThePointerMovesWithinItsRangeAndAReversedOneTheOtherWay) {
  for (bool reverse : {false, true}) {
    SCOPED_TRACE(reverse ? "reversed" : "plain");
    Laid l({300, 600});
    auto controller = ScrollController::create();
    l.pump(Rows(controller, 200, reverse));
    l.settle();
    auto* layout = EngineLayout::of(l.t.binding());
    // In a reversed list a larger offset shows what is further up, so the same turn of the wheel
    // changes the offset the other way. Multiplying by this sign lets both lists share the
    // expected numbers.
    const double down = reverse ? -1 : 1;  // a wheel turned towards the user
    EXPECT_TRUE(layout->scrollBy({150, 300}, {0, 120 * down}));
    l.settle();
    EXPECT_EQ(controller->offset(), 120);
    EXPECT_FALSE(layout->scrollBy({150, 300}, {80, 0})) << "no list scrolls sideways here";
    // Asks for 500 back from an offset of 120. The list moves the 120 it can and stops at 0; since
    // it did move, the answer is true. The same request at 0 moves nothing and gives false.
    EXPECT_TRUE(layout->scrollBy({150, 300}, {0, -500 * down}));
    l.settle();
    EXPECT_EQ(controller->offset(), 0) << "not past the start";
    EXPECT_FALSE(layout->scrollBy({150, 300}, {0, -10 * down})) << "at the start already";
    EXPECT_FALSE(layout->scrollBy({150, 700}, {0, 50})) << "outside the window";
  }
}

TEST(StrictTaps, ARowBelowTheFoldIsScrolledIntoViewFirst) {
  Laid l({400, 300}, /*strictTaps=*/true);
  int tapped = -1;
  std::vector<Widget> rows;
  // The handlers take the row's number by value, since the loop variable is gone by the time they
  // run.
  for (int i = 0; i < 40; ++i)
    rows.push_back(TextButton({.onPressed = [&tapped, i] { tapped = i; },
                               .child = Text("Row " + std::to_string(i))}));
  l.pump(App({.home = SingleChildScrollView({.child = Column({.children = std::move(rows)})})}));
  // A tap does not scroll by itself: the row exists far below the window, and the test has to
  // bring it into view on purpose.
  EXPECT_THROW(l.t.tap(find::text("Row 30")), std::logic_error) << "below the window";
  l.t.ensureVisible(find::text("Row 30"));
  Rect r = l.box(find::text("Row 30")).globalRect();
  EXPECT_GE(r.top, 0);
  EXPECT_LE(r.top + r.height, 300);
  l.t.tap(find::text("Row 30"));
  EXPECT_EQ(tapped, 30);
  // The other direction: after the jump down, the first row is above the view and has to be
  // scrolled back before it can be tapped.
  l.t.ensureVisible(find::text("Row 0"));
  EXPECT_GE(l.box(find::text("Row 0")).globalRect().top, 0) << "and back up";
  l.t.tap(find::text("Row 0"));
  EXPECT_EQ(tapped, 0);
}

// Gives the pixel as 0xAARRGGBB with the colours already multiplied by the alpha, as cairo's
// ARGB32 format stores them. The position is not checked, so x and y must lie inside the surface.
std::uint32_t pixel(cairo_surface_t* s, int x, int y) {
  cairo_surface_flush(s);
  auto* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
  return reinterpret_cast<std::uint32_t*>(row)[x];
}

// The three spans hold the same letters in the same size, so each fills a third of the line. The
// first and last name no colour and take the red of the style around them; the middle one brings
// its own blue.
TEST(Painting, TextIsDrawnInItsColourAndSpansInTheirs) {
  Laid l({600, 60});
  l.pump(App(
      {.home = Align(
           {.alignment = Alignments::topLeft,
            .child = RichText(
                {.text = "",
                 .style = TextStyle{.color = Color(0xffff0000), .fontSize = 30},
                 .children = {{.text = "MMMM"},
                              {.text = "MMMM", .style = TextStyle{.color = Color(0xff0000ff)}},
                              {.text = "MMMM",
                               .style = TextStyle{.decoration = TextDecoration::underline}}}})})}));
  Rect r = l.box(find::byKind("Text")).globalRect();
  // The thirds below are cut out of one line. If the text wrapped, they would mix the spans, so
  // the test stops here.
  ASSERT_EQ(dynamic_cast<RenderParagraph&>(l.box(find::byKind("Text"))).lineCount(), 1);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 600, 60);
  cairo_t* cr = cairo_create(s);
  l.tree.paint(cr, Colors::white);
  // The strongest red and blue of the middle of each third of the text.
  auto inks = [&](int third) {
    int red = 0, blue = 0;
    for (int y = 0; y < int(r.height); ++y)
      for (int x = int(r.width * (third + 0.25) / 3); x < int(r.width * (third + 0.75) / 3); ++x) {
        // Only the middle half of a third is read. For a text 300 wide the second third covers x
        // 100 to 200, and the pixels from 125 up to 175 are looked at, well away from the letters
        // of its neighbours.
        std::uint32_t p = pixel(s, x, y);
        int rr = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
        // How far red stands above the stronger of the other two channels: 255 for pure red, 0 for
        // white, grey or black. Taking the largest value finds the solid middle of a letter and
        // passes over its soft edges.
        red = std::max(red, rr - std::max(g, b));
        blue = std::max(blue, b - std::max(rr, g));
      }
    return std::pair{red, blue};
  };
  auto [red0, blue0] = inks(0);
  auto [red1, blue1] = inks(1);
  auto [red2, blue2] = inks(2);
  // Ink close to the full colour in the wanted channel and almost none in the other. The lower
  // limit of 200 leaves room for strokes that do not fill a pixel completely.
  EXPECT_GT(red0, 200);
  EXPECT_LT(blue0, 30);
  EXPECT_GT(blue1, 200) << "the span's own colour";
  EXPECT_LT(red1, 30);
  EXPECT_GT(red2, 200) << "a span without a colour takes the text's";
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

// Tells the frames apart by their pixels: an outline has ink at the left side and the bottom, an
// underline at the bottom only, and a borderless one at neither.
TEST(Painting, AFieldOrDropDownIsFramedAsItsDecorationSaysAndABorderlessOneNotAtAll) {
  enum class Edge { none, outline, underline };
  struct Case {
    const char* name;
    Widget field;
    Edge want;
    // The default fits the text fields; the drop-down cases name their own kind at the end of the
    // line.
    const char* kind = "EditableText";
  };
  // The filled cases use white, the same as the page, so the fill itself leaves no visible pixel
  // and what is found must be a line.
  const Case cases[] = {
      {"field", TextField({}), Edge::outline},
      {"rounded field", TextField({.decoration = {.borderRadius = BorderRadius::circular(8)}}),
       Edge::outline},
      {"filled field", TextField({.decoration = {.filled = true, .fillColor = Colors::white}}),
       Edge::underline},
      {"borderless field",
       TextField({.decoration = {.borderRadius = BorderRadius::circular(8), .borderless = true}}),
       Edge::none},
      {"borderless filled field",
       TextField({.decoration = {.filled = true, .fillColor = Colors::white, .borderless = true}}),
       Edge::none},
      {"drop-down", DropdownButton({.isExpanded = true}), Edge::outline, "Dropdown"},
      {"borderless drop-down",
       DropdownButton({.decoration = {.borderless = true}, .isExpanded = true}), Edge::none,
       "Dropdown"},
  };
  for (const Case& c : cases) {
    Laid l({200, 100});
    l.pump(App({.home = Align({.alignment = Alignments::topLeft,
                               .child = SizedBox({.width = 200, .child = c.field})})}));
    const auto& box = l.box(find::byKind(c.kind));
    Rect frame = box.globalRect();
    // A text field's frame is a part of its box, which can also hold room for a label or help
    // text, and is relative to it. A drop-down has no such part, so its whole box counts as the
    // frame.
    if (auto* field = dynamic_cast<const RenderTextField*>(&box))
      frame = {frame.left + field->frame().left, frame.top + field->frame().top,
               field->frame().width, field->frame().height};
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 100);
    cairo_t* cr = cairo_create(s);
    l.tree.paint(cr, Colors::white);
    // Ink at the middle of the frame's left edge, and along its bottom edge away from the corners.
    const int middle = int(frame.top + frame.height / 2), bottom = int(frame.top + frame.height) - 1;
    // Halfway down the left edge there is no rounded corner and no bottom line, so a pixel that is
    // not white here belongs to a side of an outline.
    const bool side = pixel(s, int(frame.left), middle) != 0xffffffffu;
    bool base = false;
    // Stays 20 pixels away from both ends, since a corner of radius 8 leaves the bottom edge
    // there. One inked pixel is enough.
    for (int x = int(frame.left) + 20; x < int(frame.left + frame.width) - 20; ++x)
      base = base || pixel(s, x, bottom) != 0xffffffffu;
    EXPECT_EQ(side, c.want == Edge::outline) << c.name;
    EXPECT_EQ(base, c.want != Edge::none) << c.name;
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
}

TEST(Painting, DecorationsClipsAndOpacityLandWhereLaidOut) {
  Laid l({100, 100});
  l.pump(Stack({.children = {
                    Positioned({.left = 10, .top = 10, .width = 30, .height = 30,
                                .child = Container({.color = Color(0xffff0000)})}),
                    Positioned({.left = 50, .top = 10, .width = 30, .height = 30,
                                .child = Opacity({.opacity = 0.5,
                                                  .child = Container({.color = Color(0xff0000ff)})})}),
                    Positioned({.left = 10, .top = 50, .width = 40, .height = 40,
                                .child = ClipRRect({.borderRadius = BorderRadius::circular(20),
                                                    .child = Container({.color = Color(0xff00ff00)})})}),
                }}));
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 100);
  cairo_t* cr = cairo_create(s);
  // Painted without a background, so pixels that nothing touches stay fully transparent. That is
  // why the checks outside a box can ask for 0.
  l.tree.paint(cr);
  EXPECT_EQ(pixel(s, 25, 25), 0xffff0000u);
  EXPECT_EQ(pixel(s, 5, 5), 0u) << "outside every box";
  // Half of 255 is 127.5, stored as 0x80. Just the alpha is read, because the colour channels are
  // stored multiplied by it.
  EXPECT_EQ(pixel(s, 65, 25) >> 24, 0x80u) << "half opaque";
  // The clipped box is 40 x 40 with a radius of 20, so what is left is a circle around 30, 70.
  // This pixel is its middle; the one at 11, 51, checked next, is about 26 pixels away from it and
  // so outside.
  EXPECT_EQ(pixel(s, 30, 70), 0xff00ff00u);
  EXPECT_EQ(pixel(s, 11, 51), 0u) << "the rounded corner is clipped away";
  EXPECT_GE(l.tree.lastPaintCount(), 7);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

// Whether a partly repainted surface holds what a whole repaint of the tree on white shows.
::testing::AssertionResult showsAWholeRepaint(RenderTree& tree, cairo_surface_t* kept) {
  // Paints the tree once more onto a new surface of the same size and compares the two pixel by
  // pixel. The kept surface must have been painted on white and without scaling, as this one is.
  const int width = cairo_image_surface_get_width(kept);
  const int height = cairo_image_surface_get_height(kept);
  cairo_surface_t* fresh = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(fresh);
  // A full paint of the same tree, which also sets lastPaintCount. A test that wants the count of
  // its partial repaint has to read it before calling this.
  tree.paint(cr, Colors::white);
  cairo_destroy(cr);
  // Both surfaces are read straight from memory below, so pending drawing on either has to be
  // finished first.
  cairo_surface_flush(kept);
  cairo_surface_flush(fresh);
  const int stride = cairo_image_surface_get_stride(kept);
  int differing = 0;
  for (int y = 0; y < height; ++y) {
    auto* a =
        reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(kept) + y * stride);
    auto* b =
        reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(fresh) + y * stride);
    for (int x = 0; x < width; ++x) differing += a[x] != b[x];
  }
  cairo_surface_destroy(fresh);
  // No tolerance: the same content painted in part and in full should give the same pixels, soft
  // edges included. The number in the failure tells a stray edge from a missing area.
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differing << " pixels differ from a whole repaint";
}

TEST(Painting, AChangeInOneRowRepaintsThatRowOnly) {
  const int rows = 30;
  std::vector<std::shared_ptr<ValueNotifier<int>>> counts;
  // A notifier for each row, so that a change rebuilds the counter of one row and leaves the
  // widgets of the others alone.
  for (int i = 0; i < rows; ++i) counts.push_back(std::make_shared<ValueNotifier<int>>(0));
  Laid l({360, 640});
  l.pump(App({.home = ListViewBuilder(
                  {.itemCount = rows,
                   .itemBuilder = [&](BuildContext&, int i) {
                     return Container(
                         {.key = ValueKey("row" + std::to_string(i)),
                          .padding = EdgeInsets::all(8),
                          .child = Row({.children = {
                                            Icon(Icons::work),
                                            Expanded({.child = Text("Job " + std::to_string(i))}),
                                            ListenableBuilder(
                                                {.listenable = counts[i],
                                                 .builder = [&, i](BuildContext&, const Widget&) {
                                                   return Text(std::to_string(counts[i]->value()));
                                                 }}),
                                        }})});
                   }})}));
  l.settle();
  auto surface = [] { return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 360, 640); };
  // Stands for the window: it is painted in full once and then keeps its content, with partial
  // repaints going on top through the same cairo context.
  cairo_surface_t* kept = surface();
  cairo_t* cr = cairo_create(kept);
  l.tree.paint(cr, Colors::white);
  // Read straight after the full paint, before the partial one replaces it. It is the measure for
  // how little the second paint may touch.
  int full = l.tree.lastPaintCount();

  counts[5]->setValue(10);  // a wider text: the row lays out again
  l.settle();
  auto regions = l.tree.paintChanged(cr, Colors::white);
  Rect row = l.rect("row5");
  ASSERT_FALSE(regions.empty());
  // Checks the heights only: the counter's new width may shift things sideways within the row, so
  // the full width of the row is allowed.
  for (const Rect& r : regions) {
    EXPECT_GE(r.top, row.top - 0.01);
    EXPECT_LE(r.top + r.height, row.top + row.height + 0.01) << "nothing outside the row";
  }
  // Fewer boxes than a fifth of the full paint. A repaint that covered the right area but still
  // went through the whole list would fail here.
  EXPECT_LT(l.tree.lastPaintCount(), full / 5) << "of " << full << " boxes";

  EXPECT_TRUE(showsAWholeRepaint(l.tree, kept));

  // Painting the changes uses them up, so without a new one there is nothing to do and no region
  // is returned.
  EXPECT_TRUE(l.tree.paintChanged(cr, Colors::white).empty()) << "nothing changed since";
  cairo_destroy(cr);
  cairo_surface_destroy(kept);
}

// A text replaced by a shorter one: the partly repainted surface shows no trace of the longer one,
// wherever the text sits.
TEST(Painting, AShorterTextLeavesNothingOfTheLongerOneBehind) {
  struct Case {
    const char* name;
    std::function<Widget(Widget)> around;
  };
  // The area to clear is that of the old text, as it was on screen. Under a move, an enlargement
  // or a half-opaque layer this is not the same as its layout box, so each of them has to be taken
  // into account.
  const Case cases[] = {
      {"in a box of its own width", [](Widget w) { return w; }},
      {"under a transform that moves nothing",
       [](Widget w) { return Transform({.child = std::move(w)}); }},
      {"under a moved transform",
       [](Widget w) {
         return Transform({.translate = {7, 5}, .child = std::move(w)});
       }},
      {"under an enlarging transform",
       [](Widget w) { return Transform({.scale = 1.2, .child = std::move(w)}); }},
      {"under a half-opaque layer",
       [](Widget w) { return Opacity({.opacity = 0.5, .child = std::move(w)}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto line = std::make_shared<ValueNotifier<std::string>>("Enter per-machine amount");
    // A window with room to spare around the box of 260, so that the moved and the enlarged one
    // still fit next to the plain case.
    Laid l({300, 120});
    // The box keeps its width: only the line inside it shrinks.
    l.pump(Align(
        {.alignment = Alignments::topLeft,
         .child = c.around(Container(
             {.padding = EdgeInsets::all(12),
              .decoration = BoxDecoration{.color = Color(0xffeeeeee)},
              .width = 260,
              .child = Column(
                  {.crossAxisAlignment = CrossAxisAlignment::start,
                   .mainAxisSize = MainAxisSize::min,
                   .children = {Text("Total"),
                                ListenableBuilder({.listenable = line,
                                                   .builder = [line](BuildContext&, const Widget&) {
                                                     return Text(line->value());
                                                   }})}})}))}));
    l.settle();
    auto surface = [] { return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 120); };
    cairo_surface_t* kept = surface();
    cairo_t* cr = cairo_create(kept);
    l.tree.paint(cr, Colors::white);
    // Each step repaints only what changed, the last one shortest.
    for (const char* text : {"3 × $1.00", "3 × $1,250.00", "3 × $1"}) {
      line->setValue(text);
      l.settle();
      l.tree.paintChanged(cr, Colors::white);
    }
    EXPECT_TRUE(showsAWholeRepaint(l.tree, kept));
    cairo_destroy(cr);
    cairo_surface_destroy(kept);
  }
}

// A tooltip's message floats above the boxes painted after it and outside the clip of the scroll
// view that holds its target, while the rest of the scroll view's content stays clipped.
TEST(Painting, ATooltipFloatsOutOfTheClipsAroundIt) {
  // From top to bottom: a scroll view 40 tall with the red target and a green box, then a blue box
  // of 160. The message belongs to the target, but has to appear over the blue box.
  Laid l({300, 200});
  l.pump(Align({.alignment = Alignments::topLeft,
                .child = Column({.mainAxisSize = MainAxisSize::min, .children = {
                    SizedBox({.width = 300, .height = 40, .child = SingleChildScrollView({
                        .scrollDirection = Axis::horizontal,
                        .child = Row({.children = {
                            Tooltip({.message = "Floats", .child = Container({
                                .key = ValueKey("target"), .color = Color(0xffff0000),
                                .width = 60, .height = 40})}),
                            Container({.color = Color(0xff00ff00), .width = 600, .height = 80})}})})}),
                    Container({.color = Color(0xff0000ff), .width = 300, .height = 160})}})}));
  l.t.hover(find::byKey(ValueKey("target")));
  // One millisecond is enough for the message to appear; the hover alone does not lay it out or
  // paint it.
  l.t.pump(std::chrono::milliseconds(1));
  const Rect message = l.box(find::text("Floats")).globalRect();
  ASSERT_GT(message.top, 40) << "the message sits under its target, outside the scroll view";
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 200);
  cairo_t* cr = cairo_create(s);
  l.tree.paint(cr, Colors::white);
  // The message's grey box, drawn over the blue box that is painted after the scroll view.
  const std::uint32_t under = pixel(s, int(message.left) - 4, int(message.top + message.height / 2));
  // Four pixels left of the text is still the message's own box. Blue here would mean that the box
  // painted later covers it, and the check on the alpha rules out a hole.
  EXPECT_NE(under, 0xff0000ffu);
  EXPECT_EQ(under >> 24, 0xffu);
  // This point is 20 pixels below the scroll view and right of the target, where the green content
  // would show if the message's way out had opened the clip for it too.
  EXPECT_EQ(pixel(s, 150, 60), 0xff0000ffu) << "the scroll view's content stays clipped";
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

// Near the window's foot a tooltip's message shows above its target instead of under the edge.
TEST(Painting, ATooltipAtTheFootOfTheWindowShowsAboveItsTarget) {
  // The window is 100 tall and the target takes the lowest 40, so there is nothing below it for a
  // message to stand in.
  Laid l({300, 100});
  l.pump(Align({.alignment = Alignments::bottomCenter,
                .child = Tooltip({.message = "Above", .child = Container({
                    .key = ValueKey("target"), .color = Color(0xffff0000), .width = 60, .height = 40})})}));
  l.t.hover(find::byKey(ValueKey("target")));
  l.t.pump(std::chrono::milliseconds(1));
  const Rect target = l.rect("target");
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 100);
  cairo_t* cr = cairo_create(s);
  l.tree.paint(cr, Colors::white);
  // The grey box's left edge, a little way above the target, beside the message's text.
  const double height = l.box(find::text("Above")).size().height;
  // A row of pixels through the expected middle of the message: 12 pixels up from the target's top
  // edge and then half the height of the text.
  const int y = int(target.top - 12 - height / 2);
  int grey = 0;
  // The window has no other content at this height, so each pixel that is not white belongs to the
  // message. More than 20 in one row make it a box and not a stray edge.
  for (int x = 0; x < 300; ++x) grey += pixel(s, x, y) != 0xffffffffu;
  EXPECT_GT(grey, 20) << "the message's box above the target";
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

// The window repaints only what changed: a tooltip's message, drawn outside its target's box and
// its ancestors' boxes, shows when the pointer rests and leaves no trace when it goes, wherever
// it lands (under the target, above it at the window's foot, held in at the right edge).
TEST(Painting, ATooltipShowsAndGoesInAPartialRepaint) {
  struct Case {
    const char* name;
    Alignment at;
  };
  const Case cases[] = {{"under its target", Alignments::topCenter},
                        {"above its target", Alignments::bottomCenter},
                        {"held inside the right edge", Alignments::topRight}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Laid l({300, 120});
    // The target sits in a row of its own height, the way an icon button sits in a header.
    l.pump(Container({.color = Color(0xff000000), .child = Align({.alignment = c.at,
                  .child = Padding({.padding = EdgeInsets::all(4),
                                    .child = Row({.mainAxisSize = MainAxisSize::min, .children = {
                                        Tooltip({.message = "A longer message than its target",
                                                 .child = Container({.key = ValueKey("target"),
                                                                     .color = Color(0xff00ff00),
                                                                     .width = 40,
                                                                     .height = 30})})}})})})}));
    l.settle();
    // Painted once in full and then changed only in part, like a window on screen.
    cairo_surface_t* kept = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 120);
    cairo_t* cr = cairo_create(kept);
    l.tree.paint(cr, Colors::white);
    l.t.hover(find::byKey(ValueKey("target")));
    l.t.pump(std::chrono::milliseconds(1));
    ASSERT_TRUE(l.t.exists(find::text("A longer message than its target")));
    // The message is drawn outside the box of its target and of the boxes around that, so the area
    // to repaint has to come from where it is drawn and not from those boxes.
    l.tree.paintChanged(cr, Colors::white);
    EXPECT_TRUE(showsAWholeRepaint(l.tree, kept)) << "shown";
    // Its words read light on the grey, not in the page's dark text colour: on the black page
    // with its green target, only they can bring blue near full.
    int bluest = 0;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 300; ++x) bluest = std::max(bluest, int(pixel(kept, x, y) & 0xff));
    // The page and the target both have a blue value of 0, and the grey of the message lies below
    // this limit. A blue value above 0xd0 can therefore come from light letters only.
    EXPECT_GT(bluest, 0xd0);
    l.t.hoverExit();
    // The message goes as soon as the pointer leaves, without another frame in between. Its former
    // place has to be remembered, since there is no box left to ask for it.
    ASSERT_FALSE(l.t.exists(find::text("A longer message than its target")));
    l.tree.paintChanged(cr, Colors::white);
    EXPECT_TRUE(showsAWholeRepaint(l.tree, kept)) << "gone";
    cairo_destroy(cr);
    cairo_surface_destroy(kept);
  }
}

// Segments keep the width of the widest; too many for the room scroll sideways.
TEST(SegmentedLayout, SegmentsKeepTheirWidthAndScrollWhenTooWide) {
  // Six segments with long labels need more than the 300 pixels of the window, while the second
  // part shows two that need far less.
  Laid l({300, 200});
  std::vector<ButtonSegment> segments;
  for (const char* v : {"first", "second", "third", "fourth", "fifth", "sixth"})
    segments.push_back({.value = v, .label = std::string("Segment ") + v});
  std::string chosen = "first";
  l.pump(App({.home = Align({.alignment = Alignments::topLeft,
                            .child = SegmentedButton({.key = ValueKey("row"),
                                                      .segments = segments,
                                                      .selected = {"first"},
                                                      .onSelectionChanged = [&](auto next) {
                                                        chosen = next.front();
                                                      }})})}));
  const Rect row = l.rect("row");
  const Rect first = l.rect("first"), sixth = l.rect("sixth");
  // The row's box has the width of its content and not that of the window; the part beyond the
  // window is reached by scrolling.
  EXPECT_GT(row.width, 300);
  EXPECT_DOUBLE_EQ(first.width, sixth.width);
  // Two segments with labels of different length are equally wide, and that width holds a longer
  // label plus 24 pixels of padding.
  EXPECT_GE(first.width, l.box(find::text("Segment second")).size().width + 24);
  EXPECT_GT(sixth.left, 300) << "beyond the window until scrolled";
  l.t.ensureVisible(find::byKey(ValueKey("sixth")));
  // Half a pixel of tolerance, because the scroll offset may leave the segment's edge on a
  // fraction.
  EXPECT_LE(l.rect("sixth").left + l.rect("sixth").width, 300.5);
  l.t.tap(find::text("Segment sixth"));
  // The value comes through the selection handler, so the scrolled segment was not just visible
  // but also took the tap.
  EXPECT_EQ(chosen, "sixth");

  // Two short segments take only their own room.
  l.pump(App({.home = Align({.alignment = Alignments::topLeft,
                            .child = SegmentedButton({.key = ValueKey("short"),
                                                      .segments = {{"a", "A"}, {"b", "B"}},
                                                      .selected = {"a"}})})}));
  // Equal widths are taken from the widest label and not from the room on offer, so two one-letter
  // segments stay small in a window of 300.
  EXPECT_LT(l.rect("short").width, 150);
}

// A segment's icon stands apart from its label, and the segment is wide enough for both.
TEST(SegmentedLayout, AnIconStandsApartFromItsLabel) {
  Laid l({400, 100});
  l.pump(App({.home = Align({.alignment = Alignments::topLeft,
                            .child = SegmentedButton({.segments = {{.value = "list",
                                                                     .label = "List",
                                                                     .icon = Icons::check},
                                                                    {.value = "map", .label = "Map"}},
                                                       .selected = {"list"}})})}));
  const Rect icon = l.box(find::byKind("Icon")).globalRect();
  const Rect label = l.box(find::text("List")).globalRect();
  // Measured from the right edge of the icon to the left edge of the label. The next check makes
  // sure that the segment grew by the icon and the gap, and that the label does not run out at its
  // end.
  EXPECT_GE(label.left - (icon.left + icon.width), 6);
  const Rect segment = l.rect("list");
  EXPECT_LE(label.left + label.width, segment.left + segment.width);
}

TEST(Painting, AScreenIsWrittenAsAPngHeadless) {
  Laid l({200, 120});
  l.pump(App({.home = Scaffold({.body = Center(Text("Headless"))})}));
  std::string path = ::testing::TempDir() + "layout_headless.png";
  // The second argument is the scale: a window of 200 x 120 gives an image of 400 x 240, so the
  // positions read below are in image pixels, twice those of the layout.
  ASSERT_TRUE(l.tree.writePng(path, 2));
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  // Cairo returns a surface even when the file cannot be read, and reports the failure in its
  // status. It is checked before the size, which would otherwise be that of an error surface.
  ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(s), 400);
  EXPECT_EQ(cairo_image_surface_get_height(s), 240);
  // Some pixel of the centred text differs from the page's background.
  std::uint32_t background = pixel(s, 5, 5);
  bool inked = false;
  // Walks along the image's middle row, y 120 of 240, through the 100 columns around its centre at
  // x 200, where the strokes of the centred word have to cross it.
  for (int x = 150; x < 250 && !inked; ++x) inked = pixel(s, x, 120) != background;
  EXPECT_TRUE(inked);
  cairo_surface_destroy(s);
}

// A PNG of one colour, made here.
std::shared_ptr<const std::vector<std::uint8_t>> solidPng(int w, int h, double r, double g, double b) {
  // Colours are given from 0 to 1, as cairo takes them, and the surface is opaque throughout.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, r, g, b);
  cairo_paint(cr);
  cairo_destroy(cr);
  auto out = std::make_shared<std::vector<std::uint8_t>>();
  // Cairo hands over the encoded image in pieces, so each call appends to what is there. The
  // lambda captures nothing, because a C callback is needed; the vector reaches it through the
  // pointer passed as the last argument and outlives the calls, which end before this function
  // returns.
  cairo_surface_write_to_png_stream(
      s,
      [](void* v, const unsigned char* d, unsigned int n) {
        static_cast<std::vector<std::uint8_t>*>(v)->insert(
            static_cast<std::vector<std::uint8_t>*>(v)->end(), d, d + n);
        return CAIRO_STATUS_SUCCESS;
      },
      out.get());
  cairo_surface_destroy(s);
  return out;
}

// Enlarged pictures keep their colour to the last pixel, so two that meet show no seam of the page
// between them; a picture smaller than its box leaves the rest of the box to the page.
TEST(Painting, EnlargedPicturesMeetWithoutASeamAndLeaveTheirBoxesMarginsAlone) {
  // Four pixels enlarged to 50 is a factor of 12.5. Smoothing at such a factor reaches past the
  // picture's edge and would mix in what is outside it, which shows first in the outermost pixels
  // of the box.
  const auto red = solidPng(4, 4, 1, 0, 0);
  Laid l({120, 60});
  l.pump(Align({.alignment = Alignments::topLeft,
                .child = Row({.mainAxisSize = MainAxisSize::min, .children = {
                    ImageMemory(red, {.width = 50, .height = 50, .fit = BoxFit::fill}),
                    ImageMemory(red, {.width = 50, .height = 50, .fit = BoxFit::fill}),
                    ImageMemory(red, {.width = 20, .height = 50, .fit = BoxFit::contain})}})}));
  l.settle();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 120, 60);
  cairo_t* cr = cairo_create(s);
  // Black, so that an edge pixel that is not fully covered comes out darker than the red and fails
  // the exact comparison.
  l.tree.paint(cr, Colors::black);
  cairo_destroy(cr);
  const std::uint32_t painted = 0xffff0000;
  // The first picture covers x 0 to 49 and the second 50 to 99. Columns 49 and 50 are the two
  // sides of the place where they meet, and 0 and 99 are the outer edges.
  for (int x : {0, 49, 50, 99}) EXPECT_EQ(pixel(s, x, 25), painted) << "x " << x;
  EXPECT_EQ(pixel(s, 25, 0), painted);
  EXPECT_EQ(pixel(s, 25, 49), painted);
  // The third picture is 20 square, centred in its 20 x 50 box.
  EXPECT_EQ(pixel(s, 110, 25), painted);
  // The 20 x 20 picture in a box 50 tall covers y 15 to 35. Rows 5 and 45 are inside the box but
  // outside the picture, so the page has to show there, however the edges of the picture are
  // treated.
  EXPECT_EQ(pixel(s, 110, 5), 0xff000000u);
  EXPECT_EQ(pixel(s, 110, 45), 0xff000000u);
  cairo_surface_destroy(s);
}

}  // namespace
}  // namespace ui
