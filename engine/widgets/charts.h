// Charts painted on the canvas: bars and lines over a value axis with ticks and category labels,
// and a donut ring. Colours come from the theme unless a series names its own; a chart with
// nothing to show shows a text in its place.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/time.h"
#include "engine/core/geometry.h"
#include "engine/core/theme.h"
#include "engine/core/widget.h"

namespace ui {

struct ChartSeries {
  std::string name;  // in the legend, shown when there are two series or more; unnamed: left out
  std::vector<double> values;  // one a category; a non-finite value draws nothing
  std::optional<Color> color;  // else the palette's colour at the series' position
};

// Bar and line charts: categories along x, values up the y axis.
struct ChartOptions {
  Key key;
  std::vector<std::string> labels;  // the categories' names under the axis
  std::vector<ChartSeries> series;
  // The axis ends; else from the data, widened to tick values. Bars always take zero in.
  std::optional<double> minY, maxY;
  int maxTicks = 5;  // at most this many intervals between ticks on the value axis
  std::function<std::string(double)> formatValue;  // tick labels; default: the tick's decimals
  std::optional<double> width;                     // default: the width given
  double height = 200;
  bool showLegend = true;
  std::string emptyText = "No data";
};
// Bars of several series stand side by side in each category; negative values hang from zero.
Widget BarChart(ChartOptions options);
// A line a series through its values' points; a missing value breaks the line.
Widget LineChart(ChartOptions options);

struct DonutSegment {
  std::string label;
  double value = 0;  // shares of the whole; zero, negative and non-finite values take none
  std::optional<Color> color;
};

struct DonutChartOptions {
  Key key;
  std::vector<DonutSegment> segments;  // clockwise from twelve o'clock
  double size = 160;                   // the ring's outer diameter
  double thickness = 24;               // the ring's width; half the size or more makes a pie
  std::string centerText;
  bool showLegend = true;
  std::string emptyText = "No data";
};
Widget DonutChart(DonutChartOptions options);

// One bar of the value bar charts below: its name and its value.
struct ValueBar {
  std::string label;
  double value = 0;
};

// Value bar charts scale to the largest value (at least 0): a bar's share is its value over
// that, within 0..1, and 0 when the largest is 0. Without bars the empty text stands instead.
struct ColumnBarChartOptions {
  Key key;
  std::vector<ValueBar> bars;
  // The text above a bar of a value above 0; the others have none. Default: the value's digits.
  std::function<std::string(double)> formatValue;
  double bandHeight = 120;  // the bars stand at the bottom of a band this high
  double fullHeight = 100;  // a full bar's height
  // The value of a full bar, when it is not the largest bar's (totals the bars are part of).
  std::optional<double> scale;
  bool labelZero = false;  // a bar of 0 shows its value too
  base::Duration duration = std::chrono::milliseconds(600);  // to a new height
  std::optional<Color> color;                                // else the theme's primary
  std::string emptyText = "No data";
};
// Bars side by side in equal widths, each growing from its shown height to a new one, with its
// value above it and its label centred under the band.
Widget ColumnBarChart(ColumnBarChartOptions options);

struct HorizontalBarChartOptions {
  Key key;
  std::vector<ValueBar> bars;
  std::function<std::string(double)> formatValue;  // the value after the bar
  double labelWidth = 80;  // the label column; a longer label is cut with an ellipsis
  double barThickness = 10;
  std::optional<Color> color;
  std::string emptyText = "No data";
};
// One row a bar: the label in its fixed column, a track filled to the bar's share, the value.
Widget HorizontalBarChart(HorizontalBarChartOptions options);

// Series colours in order: the theme's primary, then hues that read on its surface and stand
// apart from it (the secondary is too close to the primary to come second).
std::vector<Color> chartPalette(const ThemeData& theme);

// Round tick values covering [lo, hi] with steps of 1, 2, 2.5 or 5 times a power of ten, at most
// maxIntervals steps apart end to end. Empty when an end is not finite.
std::vector<double> niceTicks(double lo, double hi, int maxIntervals);

}  // namespace ui
