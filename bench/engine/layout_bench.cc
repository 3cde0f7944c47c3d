// The engine's own layout: the first frame of a 200-primitive screen built and laid out (text
// shaped by Pango) against building the same tree only, and built, laid out and painted cold
// against laying out and painting the same texts and boxes with Pango and Cairo directly; that
// screen's next frame with one text changed; frames of a 10,000-row lazy list of job-card-like
// rows scrolled by a view's height, laid out and painted to an image, against the same rows drawn
// by hand; and the semantics tree of the laid-out 200-primitive screen, which a window rebuilds
// after each frame while a screen reader listens.
#include <benchmark/benchmark.h>

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_ratio.h"
#include "engine/core/notifier.h"
#include "engine/layout/frame_layout.h"
#include "engine/layout/paragraph.h"
#include "engine/layout/render_tree.h"
#include "engine/layout/semantics_tree.h"
#include "engine/layout/text_cache.h"
#include "engine/layout/text_pango.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"

namespace {

using namespace ui;

std::string title(int i) {
  return "Job " + std::to_string(i) + " · furnace service at 12 Elm Street";
}
const char* status(int i) { return i % 3 ? "Scheduled" : "In progress"; }

// About five primitives per card: 40 cards make the 200-primitive screen.
Widget Card(int i, std::string text) {
  return Container({.padding = EdgeInsets::all(8),
                    .decoration = BoxDecoration{.color = Color(0xfff8fafc),
                                                .borderRadius = BorderRadius::circular(8)},
                    .child = Row({.children = {
                                      Icon(Icons::work),
                                      Expanded({.child = Text(std::move(text))}),
                                      Text(status(i)),
                                  }})});
}
Widget Card(int i) { return Card(i, title(i)); }

constexpr int kEdited = 7;

// With a notifier, one card's title follows it.
Widget Screen(std::shared_ptr<ValueNotifier<std::string>> edited = nullptr) {
  std::vector<Widget> cards;
  for (int i = 0; i < 40; ++i) {
    if (i == kEdited && edited)
      cards.push_back(ListenableBuilder(
          {.listenable = edited,
           .builder = [edited](BuildContext&, const Widget&) {
             return Card(kEdited, edited->value());
           }}));
    else
      cards.push_back(Card(i));
  }
  return App({.home = Column({.children = std::move(cards)})});
}

struct Canvas {
  Canvas(int w, int h)
      : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), cr(cairo_create(surface)) {}
  ~Canvas() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  cairo_surface_t* surface;
  cairo_t* cr;
};

// The rows the screen shows, laid out and painted with Pango and Cairo directly: the icon glyph,
// the title wrapped in what the status leaves, the status, on a rounded card. Returns the height.
double drawCardByHand(cairo_t* cr, double y, double width, int i, const std::string& text) {
  PangoContext* context = layoutPangoContext();
  auto layoutOf = [&](const std::string& s, const TextStyle& style, int wrapWidth) {
    PangoLayout* l = pango_layout_new(context);
    PangoFontDescription* font = fontFor(style);
    pango_layout_set_font_description(l, font);
    pango_font_description_free(font);
    if (wrapWidth > 0) {
      pango_layout_set_width(l, wrapWidth * PANGO_SCALE);
      pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
    }
    pango_layout_set_text(l, s.c_str(), int(s.size()));
    return l;
  };
  auto [glyph, iconStyle] = iconText(Icons::work, 24, Color(0xff1d1b20));
  TextStyle body{.fontSize = 14};
  PangoLayout* icon = layoutOf(glyph, iconStyle, 0);
  PangoLayout* state = layoutOf(status(i), body, 0);
  int sw = 0, sh = 0, iw = 0, ih = 0, tw = 0, th = 0;
  pango_layout_get_pixel_size(state, &sw, &sh);
  PangoLayout* name = layoutOf(text, body, int(width - 16 - 24 - sw));
  pango_layout_get_pixel_size(name, &tw, &th);
  pango_layout_get_pixel_size(icon, &iw, &ih);
  double h = std::max({24, th, sh});
  cairo_new_path(cr);
  const double r = 8, w = width, ch = h + 16;
  cairo_arc(cr, w - r, y + r, r, -G_PI / 2, 0);
  cairo_arc(cr, w - r, y + ch - r, r, 0, G_PI / 2);
  cairo_arc(cr, r, y + ch - r, r, G_PI / 2, G_PI);
  cairo_arc(cr, r, y + r, r, G_PI, 3 * G_PI / 2);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0xf8 / 255.0, 0xfa / 255.0, 0xfc / 255.0);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0x1d / 255.0, 0x1b / 255.0, 0x20 / 255.0);
  cairo_move_to(cr, 8 + (24 - iw) / 2.0, y + 8 + (h - ih) / 2);
  pango_cairo_show_layout(cr, icon);
  cairo_move_to(cr, 32, y + 8 + (h - th) / 2);
  pango_cairo_show_layout(cr, name);
  cairo_move_to(cr, w - 8 - sw, y + 8 + (h - sh) / 2);
  pango_cairo_show_layout(cr, state);
  g_object_unref(icon);
  g_object_unref(state);
  g_object_unref(name);
  return ch;
}

void BM_ScreenByHand(benchmark::State& state) {
  Canvas canvas(800, 2000);
  for (auto _ : state) {
    cairo_set_source_rgb(canvas.cr, 1, 1, 1);
    cairo_paint(canvas.cr);
    double y = 0;
    for (int i = 0; i < 40; ++i) y += drawCardByHand(canvas.cr, y, 800, i, title(i));
    cairo_surface_flush(canvas.surface);
  }
}
BENCHMARK(BM_ScreenByHand);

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

// The first frame with nothing kept from earlier frames: built, laid out, painted.
void BM_ColdFrame(benchmark::State& state) {
  WidgetTester t(kNoTesterLayout);
  Canvas canvas(800, 2000);
  for (auto _ : state) {
    TextLayoutCache::shared().clear();
    t.pumpWidget(Screen());
    RenderTree tree;
    tree.syncFrom(t.root());
    tree.layout({800, 2000});
    tree.paint(canvas.cr, Colors::white);
    cairo_surface_flush(canvas.surface);
  }
}
BENCHMARK(BM_ColdFrame);

// The next frame after one card's title changed (a new text each time): built, laid out and
// painted where it changed.
void BM_OneTextChanged(benchmark::State& state) {
  auto edited = std::make_shared<ValueNotifier<std::string>>(title(kEdited));
  WidgetTester t({.size = {800, 2000}, .strictTaps = false});
  t.pumpWidget(Screen(edited));
  RenderTree& tree = EngineLayout::of(t.binding())->tree();
  Canvas canvas(800, 2000);
  tree.paint(canvas.cr, Colors::white);
  int n = 0;
  for (auto _ : state) {
    edited->setValue(title(kEdited) + ", visit " + std::to_string(++n));
    t.pump();
    tree.paintChanged(canvas.cr, Colors::white);
    cairo_surface_flush(canvas.surface);
  }
}
BENCHMARK(BM_OneTextChanged);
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

// Frames of a scroll, each timed: an iteration's time is the 95th percentile of its frames.
constexpr int kScrollFrames = 60;
constexpr double kRowExtent = 56;

double p95(std::vector<double> frames) {
  std::sort(frames.begin(), frames.end());
  return frames[std::min(frames.size() - 1, std::size_t(double(frames.size()) * 0.95))];
}

template <typename Frame>
void timeFrames(benchmark::State& state, Frame frame) {
  std::vector<double> frames(kScrollFrames);
  for (auto _ : state) {
    for (double& f : frames) {
      auto start = std::chrono::steady_clock::now();
      frame();
      f = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetIterationTime(p95(frames));
  }
}

void BM_ScrollP95(benchmark::State& state) {
  WidgetTester t({.size = {420, 800}, .strictTaps = false});
  auto controller = ScrollController::create();
  t.pumpWidget(App({.home = ListViewBuilder({.controller = controller,
                                             .itemCount = 10000,
                                             .itemBuilder = [](BuildContext&, int i) { return Card(i); },
                                             .itemExtent = kRowExtent})}));
  RenderTree& tree = EngineLayout::of(t.binding())->tree();
  Canvas canvas(420, 800);
  tree.paint(canvas.cr, Colors::white);
  timeFrames(state, [&] {
    double to = controller->offset() + 800;
    controller->jumpTo(to > controller->maxScrollExtent() ? 0 : to);
    t.pump();
    tree.paint(canvas.cr, Colors::white);
    cairo_surface_flush(canvas.surface);
  });
}
BENCHMARK(BM_ScrollP95)->UseManualTime();

// The same rows at the same offsets, each frame laying out and painting the rows in view.
void BM_ScrollByHandP95(benchmark::State& state) {
  Canvas canvas(420, 800);
  double offset = 0;
  timeFrames(state, [&] {
    offset += 800;
    if (offset > 10000 * kRowExtent - 800) offset = 0;
    cairo_set_source_rgb(canvas.cr, 1, 1, 1);
    cairo_paint(canvas.cr);
    int first = int(offset / kRowExtent);
    double y = first * kRowExtent - offset;
    for (int i = first; i < 10000 && y < 800; ++i)
      y += drawCardByHand(canvas.cr, y, 420, i, title(i));
    cairo_surface_flush(canvas.surface);
  });
}
BENCHMARK(BM_ScrollByHandP95)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The process's first text registers the fonts and loads the faces: untimed, or the first
  // iteration of whichever benchmark runs first pays it (one took 0.6 s on a loaded machine).
  {
    ::Canvas canvas(800, 100);
    drawCardByHand(canvas.cr, 0, 800, 0, title(0));
  }
  // A 95th-percentile frame is one of a pass's slowest, which other programs' load on the machine
  // decides as much as the frame's own work: one run of each swung the ratio between 0.78 and
  // 2.91. The two scrolls are taken in rounds, back to back.
  return bench::runAndReport({{"BM_BuildAndLayout", "BM_BuildOnly", 2.0},
                              {"BM_ColdFrame", "BM_ScreenByHand", 1.5},
                              {"BM_OneTextChanged", "BM_ColdFrame", 0.1}},
                             {{"BM_ScrollP95/manual_time", "BM_ScrollByHandP95/manual_time", 1.5,
                               false, false, "95th percentile of 60 frames"}},
                             9);
}
