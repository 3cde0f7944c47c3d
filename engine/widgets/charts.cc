/*
 * Builds bar, line, donut, column and horizontal bar charts as stateless widgets. Bar and line
 * charts share one widget, which resolves colours, picks axis ticks with niceTicks and hands a
 * finished data bundle to a painter; the donut likewise filters its segments before its painter
 * sees them. The two value-bar charts instead turn values into shares from 0 to 1 and lay them out
 * with ordinary widgets. Painters do no theme lookup, so colours and text styles must be settled
 * in build. Charts with nothing to show fall back to a common placeholder text.
 */
#include "engine/widgets/charts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

#include "engine/core/text_measure.h"
#include "engine/widgets/animated.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/text.h"

namespace ui {

// Seven colours per brightness, with the scheme's primary first and its secondary sixth. Callers
// index it modulo its size, so the eighth series takes the first colour again.
std::vector<Color> chartPalette(const ThemeData& theme) {
  const ColorScheme& s = theme.colorScheme;
  if (theme.brightness == Brightness::dark)
    return {s.primary,         Color(0xff4db6ac), Color(0xffffd54f), Color(0xfff06292),
            Color(0xff64b5f6), s.secondary,       Color(0xffa1887f)};
  return {s.primary,         Color(0xff00897b), Color(0xfff9a825), Color(0xffd81b60),
          Color(0xff1e88e5), s.secondary,       Color(0xff6d4c41)};
}

// Returns ascending, evenly spaced ticks that cover lo to hi in at most maxIntervals steps, or an
// empty list when that cannot be done. It tries round steps from small to large and takes the
// first that fits. For 0 to 97 with 5 intervals, raw is 19.4 and magnitude 10, so step 10 is too
// small and step 20 gives 0, 20, 40, 60, 80, 100.
std::vector<double> niceTicks(double lo, double hi, int maxIntervals) {
  if (!std::isfinite(lo) || !std::isfinite(hi)) return {};
  if (lo > hi) std::swap(lo, hi);
  // A flat range has no height to divide, so it is opened up: 50 becomes 45 to 55, and 0 becomes 0
  // to 1.
  if (lo == hi) {
    double d = lo == 0 ? 1 : std::abs(lo) * 0.1;
    if (lo == 0) {
      hi = 1;
    } else {
      lo -= d;
      hi += d;
    }
  }
  int most = std::max(1, maxIntervals);
  double raw = (hi - lo) / most;
  // Two finite ends can still lie so far apart that their difference overflows to infinity.
  if (!std::isfinite(raw) || raw <= 0) return {};
  double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  static constexpr double kSteps[] = {1, 2, 2.5, 5, 10, 20};
  // Widening the ends to whole steps can take one more interval than asked: then a larger step.
  for (double m : kSteps) {
    double step = m * magnitude;
    // The small tolerance keeps a step that equals raw apart from rounding error.
    if (step < raw * (1 - 1e-9)) continue;
    // Ends are counted in whole steps. The nudge absorbs division error: 0.3 / 0.1 comes out just
    // under 3, and a bare floor would add a needless step below.
    double first = std::floor(lo / step + 1e-9), last = std::ceil(hi / step - 1e-9);
    int intervals = int(std::lround(last - first));
    // For -5 to 95 with 5 intervals, step 20 would run from -20 to 100 in 6 intervals, so step 25
    // is taken instead and runs from -25 to 100 in 5.
    if (intervals > most) continue;
    std::vector<double> ticks;
    for (int i = 0; i <= intervals; ++i) {
      // Each tick is computed from its index rather than by repeated adding, so error does not
      // build up. Values within rounding of zero become plain 0, which also avoids a printed minus
      // sign.
      double v = (first + i) * step;
      ticks.push_back(std::abs(v) < step * 1e-9 ? 0.0 : v);
    }
    return ticks;
  }
  // Reached when no step fits. With a single interval, a range that crosses zero always ends here,
  // since zero is a multiple of every step and splits the range in two.
  return {};
}

namespace {

// build checks this before it looks for the lowest and highest value, which would otherwise stay
// at their infinite starting points.
bool anyFinite(const std::vector<ChartSeries>& series) {
  for (const auto& s : series)
    for (double v : s.values)
      if (std::isfinite(v)) return true;
  return false;
}

// As many decimals as the step has, so every tick reads differently.
std::string defaultTickText(double v, double step) {
  int decimals = 0;
  // Finds the fewest decimals at which the step becomes a whole number, up to six. A step of 0.25
  // gives 2.5 and then 25, so two decimals; a step of 20 needs none. The tolerance matters because
  // the caller gets the step by subtracting two ticks.
  while (decimals < 6) {
    double scaled = step * std::pow(10.0, decimals);
    if (std::abs(scaled - std::round(scaled)) < 1e-6 * std::max(1.0, scaled)) break;
    ++decimals;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// A series after its colour is settled. Values keep their non-finite entries, which the painters
// treat as gaps.
struct ResolvedSeries {
  std::vector<double> values;
  Color color;
};

// Everything the axis painter needs, free of context and theme. tickTexts runs parallel to ticks,
// while labels and each series may be shorter than categories.
struct AxisChart {
  bool bars = true;
  std::vector<std::string> labels;
  std::vector<ResolvedSeries> series;
  std::vector<double> ticks;
  std::vector<std::string> tickTexts;
  std::size_t categories = 0;
  TextStyle labelStyle;
  Color gridColor, axisColor;
};

class AxisChartPainter : public CustomPainter {
 public:
  explicit AxisChartPainter(AxisChart c) : c_(std::move(c)) {}

  void paint(Canvas& canvas, Size size) override {
    // Two ticks are needed because y divides by their span, and a category count of zero would
    // make the band width infinite.
    if (c_.ticks.size() < 2 || c_.categories == 0) return;
    double fontSize = c_.labelStyle.fontSize.value_or(12);
    double lineHeight = fontSize * 1.25;
    double tickWidth = 0;
    for (const auto& t : c_.tickTexts)
      tickWidth = std::max(tickWidth, measureTextWidth(t, c_.labelStyle));
    const double gap = 8;
    // The left margin fits the widest tick text plus a gap. The top margin is half a line because
    // tick texts are centred on their grid lines and the highest one sticks out above the plot.
    // The space below holds one line of category labels.
    Rect plot{tickWidth + gap, lineHeight / 2, 0, 0};
    plot.width = size.width - plot.left - gap;
    plot.height = size.height - plot.top - (lineHeight + gap / 2);
    if (plot.width <= 0 || plot.height <= 0) return;
    double lo = c_.ticks.front(), hi = c_.ticks.back();
    // Maps a value to a canvas position with the highest tick at the top. With ticks 0 to 100, top
    // 8 and height 200, the value 25 lands at 8 + 200 * 0.75 = 158.
    auto y = [&](double v) { return plot.top + plot.height * (hi - v) / (hi - lo); };

    Canvas::Paint grid{.color = c_.gridColor, .strokeWidth = 1};
    for (std::size_t i = 0; i < c_.ticks.size(); ++i) {
      double ty = y(c_.ticks[i]);
      canvas.drawLine({plot.left, ty}, {plot.left + plot.width, ty}, grid);
      double w = measureTextWidth(c_.tickTexts[i], c_.labelStyle);
      canvas.drawText({plot.left - gap - w, ty - lineHeight / 2}, c_.tickTexts[i], c_.labelStyle);
    }
    // The axis line and the foot of the bars sit at zero when it is in range, otherwise at the
    // nearest end: ticks from 20 to 100 give 20.
    double base = std::clamp(0.0, lo, hi);
    canvas.drawLine({plot.left, y(base)}, {plot.left + plot.width, y(base)},
                    {.color = c_.axisColor, .strokeWidth = 1});

    double band = plot.width / double(c_.categories);
    // Values beyond a fixed axis end are cut at the plot's edge.
    canvas.save();
    // The clip lasts only for the data. It must be restored before the category labels, which are
    // drawn below the plot and would be cut away.
    canvas.clipRect(plot);
    if (c_.bars)
      paintBars(canvas, plot, band, y, base);
    else
      paintLines(canvas, plot, band, y);
    canvas.restore();

    // Every k-th category label when they would overlap.
    double widest = 0;
    for (const auto& l : c_.labels) widest = std::max(widest, measureTextWidth(l, c_.labelStyle));
    // With a widest label of 50, a gap of 8 and a band of 20, this is ceil(2.9) = 3, so labels 0,
    // 3, 6 and so on are drawn. The minimum of 1 keeps the loop moving.
    std::size_t every = std::max<std::size_t>(1, std::size_t(std::ceil((widest + gap) / band)));
    for (std::size_t i = 0; i < c_.labels.size() && i < c_.categories; i += every) {
      double w = measureTextWidth(c_.labels[i], c_.labelStyle);
      double centre = plot.left + band * (double(i) + 0.5);
      canvas.drawText({centre - w / 2, plot.top + plot.height + gap / 2}, c_.labels[i],
                      c_.labelStyle);
    }
  }

 private:
  // Draws one group of bars per category, with one slot per series. The group takes 70% of the
  // band and is centred in it: a band of 100 with two series leaves 15 on each side, slots of 35
  // and bars of 29.75. A lone series fills its slot.
  template <typename Y>
  void paintBars(Canvas& canvas, Rect plot, double band, const Y& y, double base) {
    std::size_t n = std::max<std::size_t>(1, c_.series.size());
    double group = band * 0.7;
    double slot = group / double(n);
    double bar = n > 1 ? slot * 0.85 : slot;
    double radius = std::min(3.0, bar / 4);
    for (std::size_t j = 0; j < c_.series.size(); ++j) {
      const auto& s = c_.series[j];
      for (std::size_t i = 0; i < s.values.size() && i < c_.categories; ++i) {
        double v = s.values[i];
        // A gap leaves its slot empty; the other bars of the group do not move.
        if (!std::isfinite(v)) continue;
        // Ordering value and base keeps the height from going negative: a value of -10 with base 0
        // gives a bar hanging from the zero line.
        double top = y(std::max(v, base)), bottom = y(std::min(v, base));
        double left = plot.left + band * double(i) + (band - group) / 2 + slot * double(j);
        canvas.drawRRect({left, top, bar, bottom - top}, radius, {.color = s.color});
      }
    }
  }

  // Draws each series as line segments with dots, at the centre of each band so that points stand
  // above their category labels.
  template <typename Y>
  void paintLines(Canvas& canvas, Rect plot, double band, const Y& y) {
    for (const auto& s : c_.series) {
      std::vector<Offset> run;
      // Ends the current stretch of line. A stretch of one point has no line to draw and shows
      // only as its dot.
      auto flush = [&] {
        if (run.size() > 1) canvas.drawPath(run, false, {.color = s.color, .strokeWidth = 2});
        run.clear();
      };
      std::vector<Offset> points;
      for (std::size_t i = 0; i < s.values.size() && i < c_.categories; ++i) {
        // A non-finite value breaks the line, so the points on either side are not joined across
        // it.
        if (!std::isfinite(s.values[i])) {
          flush();
          continue;
        }
        Offset p{plot.left + band * (double(i) + 0.5), y(s.values[i])};
        run.push_back(p);
        points.push_back(p);
      }
      flush();
      // The dots come after all the lines of their series so that they lie on top of them.
      for (Offset p : points) canvas.drawCircle(p, 3, {.color = s.color});
    }
  }

  AxisChart c_;
};

// One drawn segment. The widget passes only finite values above zero, which the painter relies on
// when it adds them up and turns them into angles.
struct DonutPiece {
  double value;
  Color color;
};

class DonutPainter : public CustomPainter {
 public:
  DonutPainter(std::vector<DonutPiece> pieces, double thickness, std::string centre,
               TextStyle centreStyle)
      : pieces_(std::move(pieces)),
        thickness_(thickness),
        centre_(std::move(centre)),
        centreStyle_(std::move(centreStyle)) {}

  void paint(Canvas& canvas, Size size) override {
    double total = 0;
    for (const auto& p : pieces_) total += p.value;
    double r = std::min(size.width, size.height) / 2;
    // Written as negated comparisons so that a NaN total or radius also stops here, before the
    // division by total.
    if (!(total > 0) || !(r > 0)) return;
    Offset c{size.width / 2, size.height / 2};
    // A thickness of zero, or one that reaches the centre, gives full wedges instead of a ring.
    bool pie = thickness_ <= 0 || thickness_ >= r;
    double at = -M_PI / 2;
    for (const auto& p : pieces_) {
      // Each piece takes its part of the full turn and starts where the last one ended: values 1
      // and 3 sweep a quarter and three quarters.
      double sweep = 2 * M_PI * p.value / total;
      if (pie) {
        canvas.drawArc({c.dx - r, c.dy - r, 2 * r, 2 * r}, at, sweep, true, {.color = p.color});
      } else {
        // The stroke spreads evenly to both sides of its path, so the path is drawn half a
        // thickness inside the edge. Radius 50 and thickness 20 give a path at 40 and a ring from
        // 30 to 50.
        double mid = r - thickness_ / 2;
        canvas.drawArc({c.dx - mid, c.dy - mid, 2 * mid, 2 * mid}, at, sweep, false,
                       {.color = p.color, .strokeWidth = thickness_});
      }
      at += sweep;
    }
    if (!centre_.empty()) {
      double w = measureTextWidth(centre_, centreStyle_);
      double h = centreStyle_.fontSize.value_or(14) * 1.25;
      canvas.drawText({c.dx - w / 2, c.dy - h / 2}, centre_, centreStyle_);
    }
  }

 private:
  std::vector<DonutPiece> pieces_;
  double thickness_;
  std::string centre_;
  TextStyle centreStyle_;
};

// Placeholder that takes the same height as the chart it stands for, so the layout around it need
// not shift once data arrives. Without a width it is passed as unbounded.
Widget emptyChart(BuildContext& context, const std::string& text, std::optional<double> width,
                  double height) {
  const ThemeData& theme = Theme::of(context);
  return SizedBox({.width = width.value_or(kUnbounded),
                   .height = height,
                   .child = Center(Text(
                       text, {.style = theme.textTheme.bodyMedium.merge(
                                  {.color = theme.colorScheme.onSurface.withOpacity(0.6)})}))});
}

Widget legendEntry(const ThemeData& theme, const std::string& name, Color color) {
  return Row({.mainAxisSize = MainAxisSize::min,
              .spacing = 6,
              .children = {
                  Container({.decoration = BoxDecoration{.color = color,
                                                         .borderRadius = BorderRadius::circular(2)},
                             .width = 10,
                             .height = 10}),
                  Text(name, {.style = theme.textTheme.bodySmall})}});
}

// Axis charts stretch over the width they are given; a donut keeps its size.
Widget withLegend(Widget chart, std::vector<Widget> entries, bool stretch) {
  // Without entries the chart is returned bare, with no column or spacing around it.
  if (entries.empty()) return chart;
  return Column(
      {.crossAxisAlignment = stretch ? CrossAxisAlignment::stretch : CrossAxisAlignment::start,
       .mainAxisSize = MainAxisSize::min,
       .spacing = 8,
       .children = {std::move(chart),
                    Wrap({.spacing = 12, .runSpacing = 4, .children = std::move(entries)})}});
}

// Serves both bar and line charts; the flag changes the axis range in build and the drawing in the
// painter.
class AxisChartWidget : public StatelessWidget {
 public:
  AxisChartWidget(ChartOptions o, bool bars)
      : StatelessWidget(o.key), options(std::move(o)), bars(bars) {}
  ChartOptions options;
  bool bars;

  Widget build(BuildContext& context) const override {
    const ChartOptions& o = options;
    std::size_t categories = o.labels.size();
    // The longest of the labels and all the series sets the count, so values without a label still
    // get a band, as do labels without a value.
    for (const auto& s : o.series) categories = std::max(categories, s.values.size());
    if (!anyFinite(o.series)) return emptyChart(context, o.emptyText, o.width, o.height);

    const ThemeData& theme = Theme::of(context);
    std::vector<Color> palette = chartPalette(theme);
    AxisChart c{.bars = bars, .labels = o.labels, .categories = categories};
    double lo = INFINITY, hi = -INFINITY;
    for (std::size_t j = 0; j < o.series.size(); ++j) {
      const auto& s = o.series[j];
      // The palette is indexed by the series' place, counting those with a colour of their own, so
      // giving one series a colour leaves the others unchanged.
      c.series.push_back({s.values, s.color.value_or(palette[j % palette.size()])});
      for (double v : s.values)
        if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
    }
    // Bars grow from zero, so zero must be on their axis: values from 40 to 60 give a range of 0
    // to 60, while a line chart keeps 40 to 60.
    if (bars) lo = std::min(lo, 0.0), hi = std::max(hi, 0.0);
    // Fixed ends come last and so override both the data and the zero rule. niceTicks still widens
    // them to whole steps: 3 to 97 with 5 intervals is shown as 0 to 100.
    if (o.minY && std::isfinite(*o.minY)) lo = *o.minY;
    if (o.maxY && std::isfinite(*o.maxY)) hi = *o.maxY;
    c.ticks = niceTicks(lo, hi, o.maxTicks);
    // Without ticks the fallback goes unused, since the loop below has nothing to format.
    double step = c.ticks.size() > 1 ? c.ticks[1] - c.ticks[0] : 1;
    for (double t : c.ticks)
      c.tickTexts.push_back(o.formatValue ? o.formatValue(t) : defaultTickText(t, step));
    c.labelStyle =
        theme.textTheme.bodySmall.merge({.color = theme.colorScheme.onSurface.withOpacity(0.7)});
    c.gridColor = theme.colorScheme.outline.withOpacity(0.25);
    c.axisColor = theme.colorScheme.outline;

    std::vector<Widget> legend;
    // A single series needs no key to tell it apart, and unnamed ones are skipped. This has to run
    // before c is moved into the painter, because it reads the resolved colours from c.
    if (o.showLegend && o.series.size() > 1)
      for (std::size_t j = 0; j < o.series.size(); ++j)
        if (!o.series[j].name.empty())
          legend.push_back(legendEntry(theme, o.series[j].name, c.series[j].color));
    Widget chart = SizedBox(
        {.width = o.width.value_or(kUnbounded),
         .height = o.height,
         .child = CustomPaint({.painter = std::make_shared<AxisChartPainter>(std::move(c))})});
    return withLegend(std::move(chart), std::move(legend), !o.width);
  }
};

// Filters the segments and picks their colours, then draws them in a square of fixed size.
class DonutChartWidget : public StatelessWidget {
 public:
  explicit DonutChartWidget(DonutChartOptions o) : StatelessWidget(o.key), options(std::move(o)) {}
  DonutChartOptions options;

  Widget build(BuildContext& context) const override {
    const DonutChartOptions& o = options;
    const ThemeData& theme = Theme::of(context);
    std::vector<Color> palette = chartPalette(theme);
    std::vector<DonutPiece> pieces;
    std::vector<Widget> legend;
    for (std::size_t i = 0; i < o.segments.size(); ++i) {
      const auto& s = o.segments[i];
      // Colours follow the segment's place, so hiding one does not recolour the rest.
      Color color = s.color.value_or(palette[i % palette.size()]);
      // Skipped segments appear in neither the ring nor the legend, and the painter's total counts
      // only what is drawn.
      if (!std::isfinite(s.value) || s.value <= 0) continue;
      pieces.push_back({s.value, color});
      if (o.showLegend && !s.label.empty()) legend.push_back(legendEntry(theme, s.label, color));
    }
    if (pieces.empty()) return emptyChart(context, o.emptyText, o.size, o.size);
    // A negative size or thickness is raised to zero. A zero thickness then means a full pie.
    double side = std::max(0.0, o.size);
    Widget chart =
        CustomPaint({.painter = std::make_shared<DonutPainter>(
                         std::move(pieces), std::max(0.0, o.thickness), o.centerText,
                         theme.textTheme.titleMedium.merge({.color = theme.colorScheme.onSurface})),
                     .size = {side, side}});
    return withLegend(SizedBox({.width = side, .height = side, .child = std::move(chart)}),
                      std::move(legend), false);
  }
};

// Turns each value into a share of the scale, one per bar in the same order, since callers index
// both lists together. The scale is the largest value unless a finite fullValue replaces it: 5 and
// 10 give 0.5 and 1, or 0.25 and 0.5 with a full value of 20. Larger values are capped at 1;
// negative and non-finite ones give 0.
std::vector<double> sharesOf(const std::vector<ValueBar>& bars,
                             std::optional<double> fullValue = std::nullopt) {
  double scale = 0;
  for (const auto& b : bars)
    if (std::isfinite(b.value)) scale = std::max(scale, b.value);
  if (fullValue && std::isfinite(*fullValue)) scale = *fullValue;
  std::vector<double> shares;
  for (const auto& b : bars)
    shares.push_back(scale > 0 && std::isfinite(b.value) ? std::clamp(b.value / scale, 0.0, 1.0)
                                                         : 0.0);
  return shares;
}

std::string valueText(const std::function<std::string(double)>& format, double v) {
  // The caller's format wins. Otherwise %g keeps six significant digits and drops trailing zeros:
  // 2.50 reads 2.5, and 1234567 reads 1.23457e+06.
  if (format) return format(v);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// Draws upright bars as animated boxes with a row of labels beneath. Both rows give each entry an
// equal, expanded share of the width, which keeps every label under its bar.
class ColumnBarChartWidget : public StatelessWidget {
 public:
  explicit ColumnBarChartWidget(ColumnBarChartOptions o)
      : StatelessWidget(o.key), options(std::move(o)) {}
  ColumnBarChartOptions options;

  Widget build(BuildContext& context) const override {
    const ColumnBarChartOptions& o = options;
    if (o.bars.empty()) return emptyChart(context, o.emptyText, std::nullopt, o.bandHeight);
    const ThemeData& theme = Theme::of(context);
    const Color color = o.color.value_or(theme.colorScheme.primary);
    const TextStyle valueStyle =
        theme.textTheme.labelSmall.merge({.color = theme.colorScheme.onSurface.withOpacity(0.7)});
    const TextStyle labelStyle =
        theme.textTheme.bodySmall.merge({.color = theme.colorScheme.onSurface.withOpacity(0.7)});
    const std::vector<double> shares = sharesOf(o.bars, o.scale);
    std::vector<Widget> columns, labels;
    for (std::size_t i = 0; i < o.bars.size(); ++i) {
      const double value = o.bars[i].value;
      // Negative and NaN values get an empty text, and so does zero unless labelZero is set. The
      // builder below adds no label for an empty text.
      const std::string text = value > 0 || (o.labelZero && value == 0)
                                   ? valueText(o.formatValue, value)
                                   : std::string();
      // Copied out of the options because the builder runs again during the animation, after this
      // build has returned; it captures values, not references.
      const double full = o.fullHeight;
      // Each bar keeps its own run, so a new value starts from the height shown; its value rides
      // on top of it.
      columns.push_back(Expanded(
          {.child =
               Padding({.padding = EdgeInsets::symmetric(3, 0),
                        .child = TweenAnimationBuilder<double>(
                            {.key = ValueKey("bar-" + std::to_string(i)),
                             .tween = {0, shares[i]},
                             .duration = o.duration,
                             .curve = Curves::easeOut,
                             .builder = [color, full, text, valueStyle](
                                            BuildContext&, const double& share, const Widget&) {
                               // Keeps the box height from going negative whatever share the
                               // animation passes in. A share of 0.5 with a full height of 100
                               // gives 50, and the value text then sits at 52.
                               const double height = std::max(0.0, share) * full;
                               std::vector<Widget> parts{Positioned(
                                   {.left = 0,
                                    .right = 0,
                                    .bottom = 0,
                                    .child = Container(
                                        {.decoration = BoxDecoration{.color = color,
                                                                     .borderRadius =
                                                                         BorderRadius{4, 4, 0, 0}},
                                         .height = height})})};
                               if (!text.empty())
                                 parts.push_back(Positioned(
                                     {.left = 0,
                                      .right = 0,
                                      .bottom = height + 2,
                                      .child = Text(text, {.style = valueStyle,
                                                           .textAlign = TextAlign::center,
                                                           .maxLines = 1,
                                                           .overflow = TextOverflow::ellipsis})}));
                               // Without clipping, the text above a tall bar can reach past the
                               // top of the stack and still be seen.
                               return Stack({.fit = StackFit::expand,
                                             .clipBehavior = Clip::none,
                                             .children = std::move(parts)});
                             }})})}));
      labels.push_back(
          Expanded({.child = Text(o.bars[i].label, {.style = labelStyle,
                                                    .textAlign = TextAlign::center,
                                                    .maxLines = 1,
                                                    .overflow = TextOverflow::ellipsis})}));
    }
    return Column(
        {.crossAxisAlignment = CrossAxisAlignment::stretch,
         .mainAxisSize = MainAxisSize::min,
         .spacing = 6,
         .children = {SizedBox({.height = o.bandHeight,
                                .child = Row({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                              .children = std::move(columns)})}),
                      Row({.children = std::move(labels)})}});
  }
};

// A rounded track with its filled share.
class ShareBarPainter : public CustomPainter {
 public:
  ShareBarPainter(double share, Color fill, Color track)
      : share_(share), fill_(fill), track_(track) {}
  void paint(Canvas& canvas, Size size) override {
    // Half the height as corner radius gives the track fully round ends.
    double r = size.height / 2;
    canvas.drawRRect({0, 0, size.width, size.height}, r, {.color = track_});
    // A zero share draws no fill at all, leaving the bare track.
    if (share_ > 0) canvas.drawRRect({0, 0, size.width * share_, size.height}, r, {.color = fill_});
  }

 private:
  double share_;
  Color fill_, track_;
};

// Draws one row per bar: a label of fixed width, a track that takes the remaining space, and the
// value text. The fixed label width makes all tracks start at the same place.
class HorizontalBarChartWidget : public StatelessWidget {
 public:
  explicit HorizontalBarChartWidget(HorizontalBarChartOptions o)
      : StatelessWidget(o.key), options(std::move(o)) {}
  HorizontalBarChartOptions options;

  Widget build(BuildContext& context) const override {
    const HorizontalBarChartOptions& o = options;
    if (o.bars.empty()) return emptyChart(context, o.emptyText, std::nullopt, 48);
    const ThemeData& theme = Theme::of(context);
    const Color color = o.color.value_or(theme.colorScheme.primary);
    const Color track = theme.colorScheme.outline.withOpacity(0.2);
    // No full value is passed, so the largest positive bar fills its whole track and the others
    // are measured against it.
    const std::vector<double> shares = sharesOf(o.bars);
    std::vector<Widget> rows;
    for (std::size_t i = 0; i < o.bars.size(); ++i) {
      // Rows are keyed by position, so a row is matched with whichever bar holds that place after
      // an update.
      rows.push_back(Row(
          {.key = ValueKey("bar-" + std::to_string(i)),
           .spacing = 8,
           .children = {
               SizedBox({.width = o.labelWidth,
                         .child = Text(o.bars[i].label, {.style = theme.textTheme.bodySmall,
                                                         .maxLines = 1,
                                                         .overflow = TextOverflow::ellipsis})}),
               Expanded({.child = SizedBox(
                             {.height = o.barThickness,
                              .child = CustomPaint({.painter = std::make_shared<ShareBarPainter>(
                                                        shares[i], color, track)})})}),
               Text(valueText(o.formatValue, o.bars[i].value),
                    {.style = theme.textTheme.bodySmall.merge({.fontWeight = 600})})}}));
    }
    return Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .mainAxisSize = MainAxisSize::min,
                   .spacing = 10,
                   .children = std::move(rows)});
  }
};

}  // namespace

Widget ColumnBarChart(ColumnBarChartOptions options) {
  return make<ColumnBarChartWidget>(std::move(options));
}
Widget HorizontalBarChart(HorizontalBarChartOptions options) {
  return make<HorizontalBarChartWidget>(std::move(options));
}

// BarChart and LineChart differ only in the flag they pass on.
Widget BarChart(ChartOptions options) {
  return make<AxisChartWidget>(std::move(options), true);
}
Widget LineChart(ChartOptions options) {
  return make<AxisChartWidget>(std::move(options), false);
}
Widget DonutChart(DonutChartOptions options) {
  return make<DonutChartWidget>(std::move(options));
}

}  // namespace ui
