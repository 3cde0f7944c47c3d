// The day timeline headless with 30 technicians of 15 jobs each (drive hints in every gap): its
// first frame (build, layout and paint) against the same 450 blocks as positioned plain text boxes,
// and one frame of a carried block moving between two columns against that first frame.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <chrono>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "app/dispatch/dispatch_day_timeline_widget.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "bench/bench_ratio.h"
#include "bench/window_surface.h"
#include "engine/core/binding.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace {

using namespace ui;
using base::DateTime;

constexpr int kTechnicians = 30;
constexpr int kJobsEach = 15;
constexpr Size kWindow{1280, 1000};
const DateTime kDay = DateTime::local(2026, 3, 2);

// Half-hour jobs on the hour from 05:00, 6 km apart, so every gap has a drive hint.
std::vector<app::DispatchBoardEntry> entries() {
  std::vector<app::DispatchBoardEntry> out;
  for (int t = 0; t < kTechnicians; ++t)
    for (int j = 0; j < kJobsEach; ++j)
      out.push_back({.jobId = "J" + std::to_string(t) + "-" + std::to_string(j),
                     .supabaseJobId = t * 100 + j,
                     .title = "Service call " + std::to_string(t * 100 + j),
                     .scheduledAt = DateTime::local(2026, 3, 2, 5 + j),
                     .estimatedHours = 0.5,
                     .planningStatus = j % 7 == 3 ? "at_risk" : "unknown",
                     .technicianId = t + 1,
                     .technicianName = "Technician name " + std::to_string(t + 1),
                     .latitude = 40 + j * 6 / (6371 * std::numbers::pi / 180),
                     .longitude = -105 + t * 0.01});
  return out;
}

std::vector<app::TechniciansRow> roster() {
  std::vector<app::TechniciansRow> rows;
  for (int t = kTechnicians; t >= 1; --t)
    rows.emplace_back(base::Json{{"id", t}, {"full_name", "Technician name " + std::to_string(t)}});
  return rows;
}

Widget themed(Widget body) {
  return App({.theme = app::WexloomTheme::forBrightness(Brightness::light).toThemeData(),
              .home = Scaffold({.body = std::move(body)})});
}

Widget timelineScreen() {
  return themed(make<app::DispatchDayTimelineWidget>(app::DispatchDayTimelineWidget::Props{
      .day = kDay,
      .entries = entries(),
      .technicians = roster(),
      .onJobTap = [](const app::DispatchBoardEntry&) {},
      .onJobMoved = [](app::DispatchBoardEntry, DateTime, std::optional<std::int64_t>, std::string,
                       bool) { return base::readyFuture(); }}));
}

// The same blocks, where the timeline puts them, as coloured boxes of two lines of text.
Widget plainScreen() {
  std::vector<Widget> columns;
  for (int t = 0; t < kTechnicians; ++t) {
    std::vector<Widget> blocks;
    for (int j = 0; j < kJobsEach; ++j)
      blocks.push_back(Positioned(
          {.left = 4,
           .top = j * 52.0,
           .right = 4,
           .height = 28,
           .child =
               Container({.color = Color(0xd94b986c),
                          .child = Text("5:00 AM\nService call " + std::to_string(t * 100 + j),
                                        {.style = TextStyle{.color = Colors::white, .fontSize = 10},
                                         .maxLines = 3})})}));
    columns.push_back(
        Padding({.padding = EdgeInsets{.right = 10},
                 .child = SizedBox({.width = 132,
                                    .height = 36 + 4 + 832,
                                    .child = Stack({.children = std::move(blocks)})})}));
  }
  return themed(SingleChildScrollView(
      {.child =
           SingleChildScrollView({.scrollDirection = Axis::horizontal,
                                  .child = Row({.crossAxisAlignment = CrossAxisAlignment::start,
                                                .children = std::move(columns)})})}));
}

struct Surface : bench::WindowSurface {
  Surface() : WindowSurface(int(kWindow.width), int(kWindow.height)) {}
};

// Each iteration mounts the screen on an empty window: building, laying out (the tester lays out
// every frame) and painting its first frame where it changed, as the window does (what lies
// outside the window is not painted).
void firstFrame(benchmark::State& state, Widget (*screen)()) {
  WidgetTester t({.size = kWindow});
  Surface s;
  auto* layout = EngineLayout::of(t.binding());
  double built = 0, painted = 0, frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    t.pumpWidget(SizedBoxShrink());
    layout->tree().paintChanged(s.cr, Colors::white);
    Widget w = screen();
    state.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    t.pumpWidget(w);
    auto t1 = std::chrono::steady_clock::now();
    layout->tree().paintChanged(s.cr, Colors::white);
    auto t2 = std::chrono::steady_clock::now();
    built += std::chrono::duration<double, std::milli>(t1 - t0).count();
    painted += std::chrono::duration<double, std::milli>(t2 - t1).count();
    ++frames;
  }
  state.counters["boxes"] = double(layout->tree().size());
  state.counters["build_layout_ms"] = built / frames;
  state.counters["paint_ms"] = painted / frames;
}

void BM_DayTimelineFirstFrame(benchmark::State& state) {
  firstFrame(state, timelineScreen);
}
BENCHMARK(BM_DayTimelineFirstFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_PlainTextBoxesFirstFrame(benchmark::State& state) {
  firstFrame(state, plainScreen);
}
BENCHMARK(BM_PlainTextBoxesFirstFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A block held and carried: each iteration moves the pointer into the other of two columns (the
// one it leaves and the one it enters change their border), then lays out and paints what
// changed.
void BM_DayTimelineDragHoverFrame(benchmark::State& state) {
  WidgetTester t({.size = kWindow});
  Surface s;
  auto* layout = EngineLayout::of(t.binding());
  t.pumpWidget(timelineScreen());
  const auto block = find::byKey(ValueKey("timeline-job-J29-3"));
  const Rect r = *laidOutRect(t.findOne(block));
  t.sendPointer(block, {.type = PointerEventType::down, .position = {r.left + 10, r.top + 10}});
  t.pump(std::chrono::milliseconds(600));
  layout->tree().paintChanged(s.cr, Colors::white);
  const double xs[] = {r.left + 10 + 142, r.left + 10 + 2 * 142};
  int i = 0;
  double repainted = 0, frames = 0;
  for (auto _ : state) {
    const Offset at{xs[i++ % 2], r.top + 200.0};
    t.sendPointer(block, {.type = PointerEventType::move, .position = at});
    for (const Rect& region : layout->tree().paintChanged(s.cr, Colors::white))
      repainted += region.width * region.height;
    ++frames;
  }
  t.sendPointer(block, {.type = PointerEventType::cancel, .position = {xs[0], r.top + 200.0}});
  state.counters["repainted_share"] = repainted / frames / (kWindow.width * kWindow.height);
}
BENCHMARK(BM_DayTimelineDragHoverFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport(
      {{.subject = "BM_DayTimelineFirstFrame",
        .baseline = "BM_PlainTextBoxesFirstFrame",
        .median = true,
        .note = "a widget per block, with its semantics, rounded corners and drive hints, against "
                "bare text boxes; medians of 5 runs",
        .informational = true},
       {.subject = "BM_DayTimelineDragHoverFrame",
        .baseline = "BM_DayTimelineFirstFrame",
        .median = true,
        .note = "set against that first frame, itself for information; medians of 5 runs",
        .informational = true}});
}
