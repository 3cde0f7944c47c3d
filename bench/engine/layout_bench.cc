// The engine's own layout: the first frame of a 200-primitive screen built and laid out (text
// shaped by Pango) against building the same tree only; and one frame of a 10,000-row lazy list
// of job-card-like rows scrolled by a view's height, laid out and painted to an image; and the
// semantics tree of the laid-out 200-primitive screen, which a window rebuilds after each frame
// while a screen reader listens.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <memory>
#include <string>

#include "bench/bench_ratio.h"
#include "engine/layout/render_tree.h"
#include "engine/layout/semantics_tree.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"

namespace {

using namespace ui;

// About five primitives per card: 40 cards make the 200-primitive screen.
Widget Card(int i) {
  return Container({.padding = EdgeInsets::all(8),
                    .decoration = BoxDecoration{.color = Color(0xfff8fafc),
                                                .borderRadius = BorderRadius::circular(8)},
                    .child = Row({.children = {
                                      Icon(Icons::work),
                                      Expanded({.child = Text("Job " + std::to_string(i) +
                                                              " · furnace service at 12 Elm Street")}),
                                      Text(i % 3 ? "Scheduled" : "In progress"),
                                  }})});
}

Widget Screen() {
  std::vector<Widget> cards;
  for (int i = 0; i < 40; ++i) cards.push_back(Card(i));
  return App({.home = Column({.children = std::move(cards)})});
}

// The tester lays no frame out itself: each pumped screen is a new tree, which its own layout
// would lay out cold inside the baseline.
const TesterOptions kNoTesterLayout{.size = {800, 2000}, .layout = false, .strictTaps = false};

void BM_BuildOnly(benchmark::State& state) {
  WidgetTester t(kNoTesterLayout);
  for (auto _ : state) t.pumpWidget(Screen());
}
BENCHMARK(BM_BuildOnly);

void BM_BuildAndLayout(benchmark::State& state) {
  WidgetTester t(kNoTesterLayout);
  for (auto _ : state) {
    t.pumpWidget(Screen());
    RenderTree tree;
    tree.syncFrom(t.root());
    tree.layout({800, 2000});
    benchmark::DoNotOptimize(tree.root()->size());
  }
  RenderTree tree;
  tree.syncFrom(t.root());
  state.counters["boxes"] = double(tree.size());
}
BENCHMARK(BM_BuildAndLayout);

void BM_SemanticsTree(benchmark::State& state) {
  WidgetTester t({.size = {800, 2000}, .strictTaps = false});
  t.pumpWidget(Screen());
  std::size_t nodes = 0;
  for (auto _ : state) {
    SemanticsNode root = semanticsTreeOf(t.binding());
    nodes = root.children.size();
    benchmark::DoNotOptimize(root);
  }
  state.counters["top nodes"] = double(nodes);
}
BENCHMARK(BM_SemanticsTree);

// One scroll step of a long list: build what came into view, lay out, paint.
void BM_ScrollFrame(benchmark::State& state) {
  WidgetTester t({.size = {420, 800}});
  auto controller = ScrollController::create();
  t.pumpWidget(App({.home = ListViewBuilder({.controller = controller,
                                             .itemCount = 10000,
                                             .itemBuilder = [](BuildContext&, int i) { return Card(i); },
                                             .itemExtent = 56})}));
  RenderTree tree;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 420, 800);
  cairo_t* cr = cairo_create(surface);
  auto frame = [&] {
    t.pump();
    tree.syncFrom(t.root());
    tree.layout({420, 800});
    while (tree.takeBuildRequest()) {
      t.pump();
      tree.syncFrom(t.root());
      tree.layout({420, 800});
    }
    tree.paint(cr);
  };
  frame();
  double step = 800;
  for (auto _ : state) {
    if (controller->offset() + step > controller->maxScrollExtent()) controller->jumpTo(0);
    controller->jumpTo(controller->offset() + step);
    frame();
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_ScrollFrame);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport({{"BM_BuildAndLayout", "BM_BuildOnly", 2.0}});
}
