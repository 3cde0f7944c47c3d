// Charts: tick values, where bars, points and ring segments land on the canvas, theme colours,
// legends and the empty state.
#include "engine/widgets/charts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/binding.h"
#include "engine/core/builders.h"
#include "engine/core/text_measure.h"
#include "engine/testing/in_app.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/material.h"
#include "engine/widgets/text.h"

namespace ui {
namespace {

// Keeps what the painters draw as values rather than text lines.
class ShapeLog : public RecordingCanvas {
 public:
  // One rounded rectangle: a column, a horizontal bar's track or its fill, with its colour.
  struct Shape {
    Rect rect;
    Color color;
  };
  // Angles are in radians as the painter passed them. The oval is the stroke's centre line for a
  // ring but the outer edge for a pie, so the two need different expected rectangles.
  struct Arc {
    Rect oval;
    double start, sweep;
    bool pie;
    double strokeWidth;
    Color color;
  };
  // The offset is where the text starts, so a centring check has to add half the measured width.
  struct Label {
    Offset at;
    std::string text;
  };
  // Kept in paint order. The tests index into it, so a painter that draws series or tracks in
  // another order breaks them even if the picture looks the same.
  std::vector<Shape> bars;
  std::vector<Arc> arcs;
  // One entry a drawPath call, which is how a broken line shows up as several runs.
  std::vector<std::vector<Offset>> lines;
  std::vector<Offset> points;
  std::vector<Label> texts;

  // The base class is called first in each override so that ops still fills up; the clip test and
  // the too-small test read that text log beside these values.
  void drawRRect(Rect r, double radius, const Paint& p) override {
    RecordingCanvas::drawRRect(r, radius, p);
    bars.push_back({r, p.color});
  }
  void drawArc(Rect o, double start, double sweep, bool useCenter, const Paint& p) override {
    RecordingCanvas::drawArc(o, start, sweep, useCenter, p);
    arcs.push_back({o, start, sweep, useCenter, p.strokeWidth, p.color});
  }
  void drawPath(const std::vector<Offset>& pts, bool close, const Paint& p) override {
    RecordingCanvas::drawPath(pts, close, p);
    lines.push_back(pts);
  }
  void drawCircle(Offset c, double radius, const Paint& p) override {
    RecordingCanvas::drawCircle(c, radius, p);
    points.push_back(c);
  }
  void drawText(Offset at, const std::string& text, const TextStyle& style) override {
    RecordingCanvas::drawText(at, text, style);
    texts.push_back({at, text});
  }
  // First exact match, or null when the text was not painted. The pointer leads into texts, so a
  // further drawText on this log may leave it dangling.
  const Label* text(const std::string& t) const {
    for (const auto& l : texts)
      if (l.text == t) return &l;
    return nullptr;
  }
  // Texts starting strictly left of x, in paint order; with x at the first bar's edge this picks
  // out the tick labels.
  std::vector<std::string> textsLeftOf(double x) const {
    std::vector<std::string> out;
    for (const auto& l : texts)
      if (l.at.dx < x) out.push_back(l.text);
    return out;
  }
};

// Runs the painter directly at the size asked for, whatever the widget was laid out at, so a test
// knows its coordinates without a layout. The widget has to be pumped first and must have a
// CustomPaint in its tree, which an empty chart lacks.
ShapeLog paintChart(WidgetTester& t, Size size) {
  ShapeLog log;
  t.props<CustomPaintProps>(find::byKind("CustomPaint")).painter->paint(log, size);
  return log;
}

// y grows downwards, so the lower edge is the larger value.
double bottom(const Rect& r) {
  return r.top + r.height;
}
double centreX(const Rect& r) {
  return r.left + r.width / 2;
}

// The range -30..70 shows how the limit picks a step: steps of 20 would run from -40 to 80, six
// intervals, while 25 runs from -50 to 75 in five. A range of no width is widened first, 5..5 to
// 4.5..5.5 and 0..0 to 0..1.
TEST(NiceTicks, RoundStepsCoverTheRangeWithinTheIntervalsAsked) {
  struct Case {
    double lo, hi;
    int most;
    std::vector<double> want;
  } cases[] = {
      {0, 100, 5, {0, 20, 40, 60, 80, 100}},
      {3, 97, 5, {0, 20, 40, 60, 80, 100}},
      {15, 95, 4, {0, 25, 50, 75, 100}},  // steps of 20 would need five intervals
      {0, 40, 5, {0, 10, 20, 30, 40}},
      {0, 1, 5, {0, 0.2, 0.4, 0.6000000000000001, 0.8, 1}},
      {-30, 70, 5, {-50, -25, 0, 25, 50, 75}},
      {100, 0, 2, {0, 50, 100}},  // ends either way round
      {0, 100, 0, {0, 100}},      // at least one interval
      {0, 0, 5, {0, 0.2, 0.4, 0.6000000000000001, 0.8, 1}},
      {5, 5, 4, {4.5, 4.75, 5, 5.25, 5.5}},
      {0, 1234567, 4, {0, 500000, 1000000, 1500000}},
      {NAN, 10, 5, {}},
      {0, INFINITY, 5, {}},
  };
  for (const auto& c : cases) {
    auto got = niceTicks(c.lo, c.hi, c.most);
    // Must stop the test on a mismatch, since the loop below indexes want by got's size.
    ASSERT_EQ(got.size(), c.want.size()) << c.lo << ".." << c.hi;
    // Compared with a tolerance because steps such as 0.2 have no exact binary form.
    for (std::size_t i = 0; i < got.size(); ++i)
      EXPECT_NEAR(got[i], c.want[i], 1e-9) << c.lo << ".." << c.hi << " tick " << i;
  }
}

// Values 10, 40 and 25 give ticks up to exactly 40, so the ratios between bars can be checked
// without knowing the plot's pixel height.
TEST(BarChart, BarsStandOnZeroAtTheirValuesHeightsUnderTheirLabels) {
  WidgetTester t;
  t.pumpWidget(CenteredInApp(BarChart({.labels = {"Jan", "Feb", "Mar"},
                                       .series = {{.name = "Sales", .values = {10, 40, 25}}},
                                       .width = 300,
                                       .height = 200})));
  // The same size as the options ask for, so that the right-hand limit of 300 below means the
  // chart's edge.
  ShapeLog log = paintChart(t, {300, 200});
  ASSERT_EQ(log.bars.size(), 3u);
  const auto& b = log.bars;
  // The axis tops out at 40, so the tallest bar fills the plot and the others are in proportion.
  EXPECT_NEAR(b[0].rect.height * 4, b[1].rect.height, 1e-6);
  // 25 times 1.6 is 40, the tallest bar's value.
  EXPECT_NEAR(b[2].rect.height * 1.6, b[1].rect.height, 1e-6);
  // Of the 200 px height, the rest is left for the category labels and margins.
  EXPECT_GT(b[1].rect.height, 150);
  for (const auto& bar : b) {
    EXPECT_DOUBLE_EQ(bottom(bar.rect), bottom(b[0].rect));
    EXPECT_EQ(bar.color, ThemeData::light().colorScheme.primary);
  }
  EXPECT_LT(b[0].rect.left, b[1].rect.left);
  EXPECT_LT(b[1].rect.left, b[2].rect.left);
  EXPECT_LE(b[2].rect.left + b[2].rect.width, 300);

  // Ticks at round values on the left, the top one level with the tallest bar.
  EXPECT_EQ(log.textsLeftOf(b[0].rect.left),
            (std::vector<std::string>{"0", "10", "20", "30", "40"}));
  const auto* top = log.text("40");
  const auto* zero = log.text("0");
  ASSERT_TRUE(top && zero);
  // Both labels are offset alike from their ticks, so the distance between them equals the
  // distance between the ticks, here the full 0..40 that the tallest bar spans.
  EXPECT_NEAR(zero->at.dy - top->at.dy, b[1].rect.height, 1e-6);
  // Category labels sit under the plot, each centred under its bar.
  const char* names[] = {"Jan", "Feb", "Mar"};
  for (int i = 0; i < 3; ++i) {
    const auto* l = log.text(names[i]);
    ASSERT_TRUE(l) << names[i];
    EXPECT_GE(l->at.dy, bottom(b[0].rect));
    // Has to be the style the painter uses for labels, or the computed centre drifts from the
    // bar's.
    double width = measureTextWidth(names[i], ThemeData::light().textTheme.bodySmall);
    EXPECT_NEAR(l->at.dx + width / 2, centreX(b[i].rect), 1.0) << names[i];
  }
}

// The axis takes in both signs, -20..40, so zero lies inside the plot. The loss starts where the
// gain ends, and at one scale its 20 is half as high as the 40.
TEST(BarChart, NegativeValuesHangFromTheZeroLine) {
  WidgetTester t;
  t.pumpWidget(
      CenteredInApp(BarChart({.labels = {"Loss", "Gain"}, .series = {{.values = {-20, 40}}}})));
  ShapeLog log = paintChart(t, {300, 200});
  ASSERT_EQ(log.bars.size(), 2u);
  const Rect down = log.bars[0].rect, up = log.bars[1].rect;
  EXPECT_DOUBLE_EQ(down.top, bottom(up));
  EXPECT_NEAR(down.height * 2, up.height, 1e-6);
  ASSERT_TRUE(log.text("0") && log.text("-20"));
}

TEST(BarChart, SeveralSeriesStandSideBySideInPaletteColoursWithALegend) {
  WidgetTester t;
  // A colour given by the caller, which has to win over the palette's third entry.
  const Color own(0xff123456);
  t.pumpWidget(
      CenteredInApp(BarChart({.labels = {"Q1", "Q2"},
                              .series = {{.name = "Open", .values = {3, 4}},
                                         {.name = "Closed", .values = {5, 6}},
                                         {.name = "Late", .values = {1, 2}, .color = own}}})));
  ShapeLog log = paintChart(t, {400, 200});
  // Painted series by series: places 0 and 1 are Open's two quarters, 2 and 3 Closed's, 4 and 5
  // Late's. The first quarter's bars are therefore 0, 2 and 4.
  ASSERT_EQ(log.bars.size(), 6u);
  auto palette = chartPalette(ThemeData::light());
  const Color want[] = {palette[0], palette[0], palette[1], palette[1], own, own};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(log.bars[i].color, want[i]) << i;
  // Q1's three bars come before any of Q2's, in series order, without overlapping.
  double q1[] = {log.bars[0].rect.left, log.bars[2].rect.left, log.bars[4].rect.left};
  EXPECT_LT(q1[0] + log.bars[0].rect.width, q1[1]);
  EXPECT_LT(q1[1] + log.bars[2].rect.width, q1[2]);
  EXPECT_LT(q1[2] + log.bars[4].rect.width, log.bars[1].rect.left);
  for (const char* name : {"Open", "Closed", "Late"})
    EXPECT_TRUE(t.exists(find::text(name))) << name;

  // Unnamed series have no legend entry; with every series unnamed there is no legend at all.
  t.pumpWidget(
      CenteredInApp(BarChart({.labels = {"Q1"}, .series = {{.values = {3}}, {.values = {5}}}})));
  // The legend is laid out in a Wrap, so none in the tree means no legend.
  EXPECT_FALSE(t.exists(find::byKind("Wrap")));
}

// The bar of 500 keeps its true proportion and is cut by the clip instead of being shortened. The
// order in the log matters: the clip comes before the first bar and the restore after it.
TEST(BarChart, AFixedTopCutsTallerBarsAtThePlot) {
  WidgetTester t;
  t.pumpWidget(CenteredInApp(
      BarChart({.labels = {"A", "B"}, .series = {{.values = {50, 500}}}, .maxY = 100})));
  ShapeLog log = paintChart(t, {300, 200});
  ASSERT_TRUE(log.text("100"));
  EXPECT_FALSE(log.text("500"));
  ASSERT_EQ(log.bars.size(), 2u);
  // rfind with position 0 matches only at the start, so this finds the first op that begins with
  // the word.
  auto clipAt = std::find_if(log.ops.begin(), log.ops.end(),
                             [](const std::string& op) { return op.rfind("clip", 0) == 0; });
  auto barAt = std::find_if(log.ops.begin(), log.ops.end(),
                            [](const std::string& op) { return op.rfind("rrect", 0) == 0; });
  ASSERT_NE(clipAt, log.ops.end());
  ASSERT_LT(clipAt, barAt);
  EXPECT_NE(std::find(barAt, log.ops.end(), "restore"), log.ops.end());
  Rect clip;
  // The clip is kept only as text in ops, so its numbers are read back from there and compared
  // below to 1e-3 rather than 1e-6. All four fields have to parse before they are used.
  ASSERT_EQ(std::sscanf(clipAt->c_str(), "clip %lf,%lf %lfx%lf", &clip.left, &clip.top, &clip.width,
                        &clip.height),
            4);
  // The plot runs from zero to 100: the half-height bar fills half of it, the other runs past it.
  const Rect half = log.bars[0].rect, tall = log.bars[1].rect;
  EXPECT_NEAR(bottom(clip), bottom(half), 1e-3);
  // 50 is half of the fixed top of 100, so twice that bar's height is the whole plot.
  EXPECT_NEAR(clip.height, 2 * half.height, 1e-3);
  EXPECT_LT(tall.top, clip.top);
}

// The NAN on Wednesday splits the five days into two runs, 20 to 40 and 30 to 10, which gives four
// circles and two paths of two points. minY holds the axis at zero, which a line chart does not
// take in by itself.
TEST(LineChart, PointsFollowTheValuesAndAMissingValueBreaksTheLine) {
  WidgetTester t;
  t.pumpWidget(CenteredInApp(LineChart({.labels = {"Mon", "Tue", "Wed", "Thu", "Fri"},
                                        .series = {{.values = {20, 40, NAN, 30, 10}}},
                                        .minY = 0})));
  ShapeLog log = paintChart(t, {300, 200});
  ASSERT_EQ(log.points.size(), 4u);
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0].size(), 2u);
  EXPECT_EQ(log.lines[1].size(), 2u);
  // Zero is at the plot's bottom and 40 at its top: heights above zero in proportion.
  const auto* zero = log.text("0");
  const auto* top = log.text("40");
  ASSERT_TRUE(zero && top);
  // The step from 40 down to 20 is as long as the one from 20 down to zero, so adding it once more
  // below the first point finds zero's height from the points alone.
  double zeroY = log.points[0].dy + (log.points[0].dy - log.points[1].dy);      // 20 is half of 40
  EXPECT_NEAR(log.points[3].dy, zeroY - (zeroY - log.points[1].dy) / 4, 1e-6);  // 10
  EXPECT_NEAR(log.points[2].dy, zeroY - (zeroY - log.points[1].dy) * 3 / 4, 1e-6);  // 30
  EXPECT_NEAR(zero->at.dy - top->at.dy, zeroY - log.points[1].dy, 1e-6);
  // Evenly spaced along x, skipping the missing day's place.
  double step = log.points[1].dx - log.points[0].dx;
  // The log has no point for the missing day, so places 1 and 2 are Tuesday and Thursday, two
  // categories apart.
  EXPECT_NEAR(log.points[2].dx - log.points[1].dx, 2 * step, 1e-6);
  EXPECT_NEAR(log.points[3].dx - log.points[2].dx, step, 1e-6);
}

// Equal values would leave an axis of no height. Widened to 4.5..5.5, steps of 0.2 would need six
// intervals from 4.4 to 5.6, over the default five, so the step is 0.25 and the labels carry two
// decimals, even at 5.
TEST(LineChart, AFlatSeriesGetsARangeAroundItsValue) {
  WidgetTester t;
  t.pumpWidget(CenteredInApp(LineChart({.labels = {"a", "b"}, .series = {{.values = {5, 5}}}})));
  ShapeLog log = paintChart(t, {300, 200});
  ASSERT_EQ(log.points.size(), 2u);
  const auto* five = log.text("5.00");
  ASSERT_TRUE(five) << "ticks 4.50..5.50 by 0.25";
  EXPECT_TRUE(log.text("4.75"));
}

// The whole is 1 + 1 + 2 = 4, so the sweeps are a quarter, a quarter and a half circle. The zero
// and the -3 get no arc and no legend entry, and the -3 does not reduce the whole.
TEST(DonutChart, SegmentsShareTheCircleClockwiseFromTwelve) {
  WidgetTester t;
  t.pumpWidget(CenteredInApp(
      DonutChart({.segments = {{"Paid", 1}, {"Void", 0}, {"Due", 1}, {"Late", 2}, {"Bad", -3}},
                  .size = 160,
                  .thickness = 20,
                  .centerText = "4 jobs"})));
  ShapeLog log = paintChart(t, {160, 160});
  ASSERT_EQ(log.arcs.size(), 3u);
  const double want[] = {M_PI / 2, M_PI / 2, M_PI};
  // Angles count from three o'clock and grow clockwise, so twelve o'clock is minus a quarter turn.
  double at = -M_PI / 2;
  auto palette = chartPalette(ThemeData::light());
  const Color colours[] = {palette[0], palette[2], palette[3]};  // by place, the empty one too
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& a = log.arcs[i];
    EXPECT_NEAR(a.start, at, 1e-9) << i;
    EXPECT_NEAR(a.sweep, want[i], 1e-9) << i;
    EXPECT_FALSE(a.pie);
    EXPECT_EQ(a.strokeWidth, 20);
    // The stroke runs along the middle of the ring, so its outside is the chart's edge.
    EXPECT_NEAR(a.oval.left, 10, 1e-9);
    // A stroke of 20 reaches 10 to either side of its path: 160 less 10 on both sides leaves 140.
    EXPECT_NEAR(a.oval.width, 140, 1e-9);
    EXPECT_EQ(a.color, colours[i]) << i;
    // Each segment has to start where the one before it ended, so a gap or an overlap fails at the
    // next start.
    at += a.sweep;
  }
  const auto* centre = log.text("4 jobs");
  ASSERT_TRUE(centre);
  double width = measureTextWidth("4 jobs", ThemeData::light().textTheme.titleMedium);
  EXPECT_NEAR(centre->at.dx + width / 2, 80, 1e-6);
  for (const char* shown : {"Paid", "Due", "Late"})
    EXPECT_TRUE(t.exists(find::text(shown))) << shown;
  for (const char* hidden : {"Void", "Bad"}) EXPECT_FALSE(t.exists(find::text(hidden))) << hidden;
}

// With half the size as thickness, the arcs are filled wedges over the full 100 px square, not
// strokes inset by half their width. A's 3 of 4 is three quarters of a turn, 1.5 pi.
TEST(DonutChart, AThicknessOfTheRadiusMakesAPie) {
  WidgetTester t;
  t.pumpWidget(
      CenteredInApp(DonutChart({.segments = {{"A", 3}, {"B", 1}}, .size = 100, .thickness = 50})));
  ShapeLog log = paintChart(t, {100, 100});
  ASSERT_EQ(log.arcs.size(), 2u);
  EXPECT_TRUE(log.arcs[0].pie);
  EXPECT_NEAR(log.arcs[0].sweep, 1.5 * M_PI, 1e-9);
  EXPECT_EQ(log.arcs[0].oval, (Rect{0, 0, 100, 100}));
}

// The two unnamed series give two bars painted in series order, so the first is the primary and
// the second the palette's next hue, in either mode.
TEST(Charts, ColoursFollowTheTheme) {
  for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
    ThemeData theme = mode == ThemeMode::light ? ThemeData::light() : ThemeData::dark();
    WidgetTester t;
    t.pumpWidget(CenteredInApp(
        BarChart({.labels = {"a"}, .series = {{.values = {1}}, {.values = {2}}}}), mode));
    ShapeLog log = paintChart(t, {300, 200});
    ASSERT_EQ(log.bars.size(), 2u);
    EXPECT_EQ(log.bars[0].color, theme.colorScheme.primary);
    EXPECT_EQ(log.bars[1].color, chartPalette(theme)[1]);
    EXPECT_NE(log.bars[1].color, theme.colorScheme.secondary) << "hard to tell from the primary";
  }
  EXPECT_NE(chartPalette(ThemeData::light())[1], chartPalette(ThemeData::dark())[1]);
}

// Emptiness is judged by what could be drawn: categories without series, values that are all
// non-finite and segments without a positive value count as empty, not just missing lists.
TEST(Charts, NothingToShowShowsTheEmptyText) {
  struct Case {
    const char* name;
    Widget chart;
    const char* text;
  };
  const Case cases[] = {
      {"bars without series", BarChart({.labels = {"a", "b"}}), "No data"},
      {"bars of missing values", BarChart({.series = {{.values = {NAN, INFINITY}}}}), "No data"},
      {"lines without values", LineChart({.series = {{.name = "x"}}, .emptyText = "Nothing yet"}),
       "Nothing yet"},
      {"donut of zeros", DonutChart({.segments = {{"a", 0}, {"b", -1}}}), "No data"},
      {"donut without segments", DonutChart({}), "No data"},
      {"columns without bars", ColumnBarChart({}), "No data"},
      {"rows without bars", HorizontalBarChart({}), "No data"},
  };
  for (const auto& c : cases) {
    // Names the case in a failure, since the loop's assertions share the same lines.
    SCOPED_TRACE(c.name);
    WidgetTester t;
    t.pumpWidget(CenteredInApp(c.chart));
    EXPECT_TRUE(t.exists(find::text(c.text)));
    EXPECT_FALSE(t.exists(find::byKind("CustomPaint")));
  }
  // Data arriving later replaces the text with the chart.
  WidgetTester t;
  // Both pumps go to one tester, so the second updates the tree that showed the text instead of
  // starting afresh.
  t.pumpWidget(CenteredInApp(BarChart({.labels = {"a"}})));
  t.pumpWidget(CenteredInApp(BarChart({.labels = {"a"}, .series = {{.values = {1}}}})));
  EXPECT_FALSE(t.exists(find::text("No data")));
  EXPECT_TRUE(t.exists(find::byKind("CustomPaint")));
}

// Reads the height set on the bar's Container, which is the animated value at this moment. The key
// bar-i is given by the chart, by the bar's position, so renaming it there breaks these tests.
double columnHeight(WidgetTester& t, int i) {
  return *t
              .props<ContainerProps>(find::descendant(
                  find::byKey(ValueKey("bar-" + std::to_string(i))), find::byKind("Container")))
              .height;
}

// The largest value, 200, is the full 100 px, so 50 comes to 25 px, and -10 is held at 0. Checks
// at 0, 300 and 600 ms follow the default duration.
TEST(ColumnBarChart, BarsGrowFromNothingToTheirShareAndCarryTheirValueAbove) {
  WidgetTester t;
  std::vector<ValueBar> bars{{"Jan", 50}, {"Feb", 0}, {"Mar", 200}, {"Apr", -10}};
  // Filled in when the builder first runs, so it can be called only after pumpWidget. The builder
  // reads bars by reference and sees the new value on its rebuild.
  StateSetter setBars;
  t.pumpWidget(CenteredInApp(StatefulBuilder({.builder = [&](BuildContext&, const StateSetter& s) {
    setBars = s;
    return SizedBox(
        {.width = 400, .child = ColumnBarChart({.bars = bars, .formatValue = [](double v) {
                                                  return "$" + std::to_string(int(v));
                                                }})});
  }})));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(columnHeight(t, i), 0) << "bar " << i << " starts flat";
  t.pump(std::chrono::milliseconds(300));
  EXPECT_GT(columnHeight(t, 2), 0);
  EXPECT_LT(columnHeight(t, 2), 100) << "still growing halfway";
  t.pump(std::chrono::milliseconds(300));
  // The largest value fills the 100 px; the others in proportion, none below zero.
  EXPECT_DOUBLE_EQ(columnHeight(t, 0), 25);
  EXPECT_DOUBLE_EQ(columnHeight(t, 1), 0);
  EXPECT_DOUBLE_EQ(columnHeight(t, 2), 100);
  EXPECT_DOUBLE_EQ(columnHeight(t, 3), 0);
  EXPECT_TRUE(t.exists(find::text("$50")));
  EXPECT_TRUE(t.exists(find::text("$200")));
  EXPECT_FALSE(t.exists(find::text("$0"))) << "a bar of 0 has no amount";
  EXPECT_FALSE(t.exists(find::text("$-10")));
  for (const char* label : {"Jan", "Feb", "Mar", "Apr"}) EXPECT_TRUE(t.exists(find::text(label)));
  // The labels sit under the band, the value over its bar.
  auto rect = [&](const Finder& f) { return *laidOutRect(t.findOne(f)); };
  const Rect tall =
      rect(find::descendant(find::byKey(ValueKey("bar-2")), find::byKind("Container")));
  EXPECT_LE(rect(find::text("$200")).top + rect(find::text("$200")).height, tall.top + 1e-6);
  EXPECT_GE(rect(find::text("Mar")).top, tall.top + tall.height);

  // New values: each bar moves from the height shown, over 600 ms.
  setBars([&] { bars[0].value = 400; });
  // Rebuilds without moving the clock, which shows the new animation's first frame.
  t.pump();
  EXPECT_DOUBLE_EQ(columnHeight(t, 0), 25) << "no jump";
  EXPECT_DOUBLE_EQ(columnHeight(t, 2), 100);
  t.pump(std::chrono::milliseconds(300));
  EXPECT_GT(columnHeight(t, 0), 25);
  EXPECT_LT(columnHeight(t, 2), 100);
  t.pump(std::chrono::milliseconds(300));
  EXPECT_DOUBLE_EQ(columnHeight(t, 0), 100);
  EXPECT_DOUBLE_EQ(columnHeight(t, 2), 50);
}

// With a scale given, the largest bar no longer has to be full: 4 on a scale of 8 is half of the
// 80 px, so 40.
TEST(ColumnBarChart, AGivenScaleSetsTheFullBarAndZeroCanShowItsValue) {
  struct Case {
    std::vector<ValueBar> bars;
    double scale;
    std::vector<double> heights;
  };
  const std::vector<Case> cases = {
      {{{"Jan", 4}, {"Feb", 2}}, 8, {40, 20}},
      {{{"Jan", 4}, {"Feb", 0}}, 4, {80, 0}},
      {{{"Jan", 0}, {"Feb", 0}}, 1, {0, 0}},
  };
  for (const auto& c : cases) {
    WidgetTester t;
    t.pumpWidget(CenteredInApp(SizedBox(
        {.width = 300,
         .child = ColumnBarChart({.bars = c.bars, .fullHeight = 80, .scale = c.scale,
                                  .labelZero = true})})));
    // Longer than the default 600 ms, so the heights are final.
    t.pump(std::chrono::milliseconds(700));
    for (std::size_t i = 0; i < c.heights.size(); ++i)
      EXPECT_DOUBLE_EQ(columnHeight(t, static_cast<int>(i)), c.heights[i]) << c.scale << " " << i;
    if (c.bars[1].value == 0) EXPECT_TRUE(t.exists(find::text("0")));
  }
}

// Shares are taken from the largest value, 300, which makes 150 half a track and 0 an empty one.
TEST(HorizontalBarChart, LabelsTakeAFixedColumnAndTracksFillToTheirShare) {
  WidgetTester t;
  t.pumpWidget(CenteredInApp(
      SizedBox({.width = 400,
                .child = HorizontalBarChart(
                    {.bars = {{"Ann", 300}, {"Bartholomew-Alexander", 150}, {"Cy", 0}},
                     .formatValue = [](double v) { return std::to_string(int(v)) + " USD"; }})})));
  std::vector<Rect> labels;
  for (const char* name : {"Ann", "Bartholomew-Alexander", "Cy"}) {
    const auto& text = t.props<RawTextProps>(find::text(name));
    EXPECT_EQ(text.overflow, TextOverflow::ellipsis);
    EXPECT_EQ(text.maxLines, 1);
    labels.push_back(*laidOutRect(t.findOne(find::text(name))));
  }
  EXPECT_LE(labels[1].width, 80) << "a long name is cut at the column";
  std::vector<double> fills, lefts;
  for (int i = 0; i < 3; ++i) {
    const auto track = find::descendant(find::byKey(ValueKey("bar-" + std::to_string(i))),
                                        find::byKind("CustomPaint"));
    const Rect r = *laidOutRect(t.findOne(track));
    lefts.push_back(r.left);
    ShapeLog log;
    // Painted at the size it was laid out at, so the widths drawn can be set against the track's
    // own.
    t.props<CustomPaintProps>(track).painter->paint(log, {r.width, r.height});
    ASSERT_FALSE(log.bars.empty());
    EXPECT_DOUBLE_EQ(log.bars[0].rect.width, r.width) << "the track runs the full width";
    // The track is painted first and the fill second; a bar of 0 may have no second shape, which
    // counts as a share of 0.
    fills.push_back(log.bars.size() > 1 ? log.bars[1].rect.width / r.width : 0);
  }
  EXPECT_EQ(fills, (std::vector<double>{1, 0.5, 0}));
  // Every track starts after the same 80 px column, whatever its label's length.
  EXPECT_EQ(lefts, (std::vector<double>(3, lefts[0])));
  const double trackLeft = lefts[0];
  // The 80 px default column plus a gap of 8 before the track.
  EXPECT_NEAR(trackLeft - labels[0].left, 80 + 8, 1e-6);
  EXPECT_TRUE(t.exists(find::text("150 USD")));
  // A row shows its value even at 0, unlike a column, which needs labelZero for that.
  EXPECT_TRUE(t.exists(find::text("0 USD")));
}

// After ticks and labels 10 px leave no room for a plot; the log must be wholly empty, without
// even a clip or a label.
TEST(Charts, ASizeTooSmallForThePlotPaintsNothing) {
  WidgetTester t;
  t.pumpWidget(CenteredInApp(BarChart({.labels = {"a"}, .series = {{.values = {1}}}})));
  ShapeLog log = paintChart(t, {10, 10});
  EXPECT_TRUE(log.ops.empty());
}

}  // namespace
}  // namespace ui
