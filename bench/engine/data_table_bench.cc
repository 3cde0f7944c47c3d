// A data table of 5,000 rows by 8 columns (first column fixed, checkboxes, sortable heading)
// scrolled from the top to the end, against a lazy list of the same rows as plain text. Each
// frame builds what came into view, lays out and paints to an image; a pass reports the 95th
// percentile of its frame times. Passes of the two alternate so both see the same machine.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_ratio.h"
#include "engine/layout/render_tree.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/data_table.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"

namespace {

using namespace ui;

constexpr int kRows = 5000;
constexpr int kColumns = 8;
constexpr double kRowExtent = 48;
constexpr Size kWindow{1000, 800};
constexpr double kStep = 200;  // pixels scrolled per frame

std::string cellText(int row, int column) {
  static const char* const kWords[] = {"Pending", "Approved", "Shipped", "On hold"};
  switch (column) {
    case 0: return "Item " + std::to_string(row);
    case 1: return kWords[row % 4];
    default: return std::to_string((row * 7919 + column * 104729) % 100000);
  }
}

Widget TableScreen(std::shared_ptr<ScrollController> vertical) {
  std::vector<DataColumn> columns;
  for (int c = 0; c < kColumns; ++c)
    columns.push_back({.label = Text("Column " + std::to_string(c)),
                       .numeric = c >= 2,
                       .onSort = [](int, bool) {}});
  return App({.home = DataTable({.columns = columns,
                                 .sortColumnIndex = 0,
                                 .fixedLeftColumns = 1,
                                 .dataRowHeight = kRowExtent,
                                 .verticalController = std::move(vertical),
                                 .rowCount = kRows,
                                 .rowBuilder =
                                     [](int r) {
                                       DataRow row{.selected = r % 5 == 0,
                                                   .onSelectChanged = [](bool) {}};
                                       for (int c = 0; c < kColumns; ++c)
                                         row.cells.push_back({Text(cellText(r, c))});
                                       return row;
                                     },
                                 .selectedRowCount = kRows / 5})});
}

Widget ListScreen(std::shared_ptr<ScrollController> vertical) {
  return App({.home = ListViewBuilder({.controller = std::move(vertical),
                                       .itemCount = kRows,
                                       .itemBuilder =
                                           [](BuildContext&, int r) {
                                             std::vector<Widget> texts;
                                             for (int c = 0; c < kColumns; ++c)
                                               texts.push_back(Text(cellText(r, c)));
                                             return SizedBox(
                                                 {.height = kRowExtent,
                                                  .child = Row({.spacing = 16, .children = texts})});
                                           },
                                       .itemExtent = kRowExtent})});
}

struct Pass {
  double p95 = 0;     // seconds
  double median = 0;  // seconds
  std::size_t frames = 0;
  std::size_t boxes = 0;  // in the render tree at the end
};

// One pass from the top to the end.
Pass scrollPass(const std::function<Widget(std::shared_ptr<ScrollController>)>& screen) {
  WidgetTester t({.size = kWindow});
  auto vertical = ScrollController::create();
  t.pumpWidget(screen(vertical));
  RenderTree tree;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kWindow.width),
                                                        int(kWindow.height));
  cairo_t* cr = cairo_create(surface);
  auto frame = [&] {
    t.pump();
    tree.syncFrom(t.root());
    tree.layout(kWindow);
    while (tree.takeBuildRequest()) {
      t.pump();
      tree.syncFrom(t.root());
      tree.layout(kWindow);
    }
    tree.paint(cr);
  };
  frame();
  std::vector<double> frames;
  // The scroll range grows as rows are measured: go on until a step no longer moves.
  for (;;) {
    double before = vertical->offset();
    vertical->jumpTo(before + kStep);
    if (vertical->offset() == before) break;
    auto start = std::chrono::steady_clock::now();
    frame();
    frames.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  if (frames.empty()) std::abort();
  std::sort(frames.begin(), frames.end());
  std::size_t at = std::size_t(std::ceil(0.95 * double(frames.size()))) - 1;
  return {.p95 = frames[at],
          .median = frames[frames.size() / 2],
          .frames = frames.size(),
          .boxes = tree.size()};
}

struct Subject {
  std::string name;
  std::function<Widget(std::shared_ptr<ScrollController>)> screen;
  std::vector<Pass> samples;
  std::size_t reported = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const int rounds = 5;
  std::vector<Subject> subjects{{"DataTableScrollToEndP95", TableScreen},
                                {"PlainListScrollToEndP95", ListScreen}};
  for (auto& s : subjects) scrollPass(s.screen);  // warm caches (fonts, shaping) untimed
  for (int round = 0; round < rounds; ++round)
    for (std::size_t k = 0; k < subjects.size(); ++k) {
      Subject& s = subjects[(round + k) % subjects.size()];
      s.samples.push_back(scrollPass(s.screen));
    }
  for (auto& s : subjects) {
    benchmark::RegisterBenchmark(
        s.name.c_str(),
        [&s](benchmark::State& state) {
          const Pass& pass = s.samples[s.reported++ % s.samples.size()];
          for (auto _ : state) state.SetIterationTime(pass.p95);
          state.counters["median_frame_ms"] = pass.median * 1000;
          state.counters["frames"] = double(pass.frames);
          state.counters["boxes"] = double(pass.boxes);
        })
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(rounds)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
  }
  // The plain list draws the same texts with none of the table's checkboxes, fixed column or
  // heading: its figure is kept to watch, not held to a goal.
  bench::Ratio scroll = bench::forInformation(
      "DataTableScrollToEndP95", "PlainListScrollToEndP95",
      "the same texts without the checkboxes, the fixed first column and the heading; medians of " +
          std::to_string(rounds) + " interleaved passes, each its 95th-percentile frame");
  scroll.median = true;
  return bench::runAndReport({scroll});
}
