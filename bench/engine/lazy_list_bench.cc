// A 2,000-row lazy list: rebuilding after one row's state changes against rebuilding every row.
// Reports the elements each frame rebuilt and the time ratio of the two.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/bench_ratio.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"

namespace {

using namespace ui;

constexpr int kRows = 2000;
constexpr double kRowExtent = 56;

class Cell : public StatefulWidget {
 public:
  // The key carries the index, and ListFixture::cell looks a row up by the same string, so both
  // must spell it alike: row 1000 is "cell 1000".
  explicit Cell(int index)
      : StatefulWidget(ValueKey("cell " + std::to_string(index))), index(index) {}
  int index;
  std::shared_ptr<StateBase> createState() const override;
};

class CellState : public State<Cell> {
 public:
  int taps = 0;
  Widget build(BuildContext&) override {
    return Row(
        {.children = {Text("row " + std::to_string(widget().index)), Text(std::to_string(taps))}});
  }
};
std::shared_ptr<StateBase> Cell::createState() const {
  return std::make_shared<CellState>();
}

// Every row in view, so that a full rebuild touches all 2,000.
struct ListFixture {
  // The view is 2000 * 56 = 112,000 pixels high, exactly the height of the rows; a smaller view
  // would leave the lazy list rows it need not build.
  WidgetTester tester{TesterOptions{.size = {800, kRows* kRowExtent}}};
  // Filled in by the builder while the constructor pumps the tree, so it can be called once the
  // fixture exists; each run of the builder stores it again.
  StateSetter rebuildList;
  int generation = 0;

  ListFixture() {
    // The builder captures this, so the fixture has to stay where it was constructed.
    tester.pumpWidget(
        App({.home = StatefulBuilder({.builder = [this](BuildContext&, const StateSetter& set) {
               rebuildList = set;
               return ListViewBuilder(
                   {.itemCount = kRows,
                    .itemBuilder = [](BuildContext&, int i) { return make<Cell>(i); },
                    .itemExtent = kRowExtent});
             }})}));
  }
  CellState& cell(int i) {
    return tester.state<CellState>(find::byKey(ValueKey("cell " + std::to_string(i))));
  }
  std::uint64_t rebuilds() const { return Binding::instance().buildOwner().stats().rebuilds; }
};

void BM_OneRowChange(benchmark::State& state) {
  ListFixture f;
  CellState& row = f.cell(kRows / 2);
  // Read after the fixture's first build, so the rows built then stay out of the per-frame figure.
  std::uint64_t before = f.rebuilds();
  for (auto _ : state) {
    row.setState([&] { ++row.taps; });
    Binding::instance().drawFrame();
  }
  state.counters["elements_rebuilt_per_frame"] =
      static_cast<double>(f.rebuilds() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OneRowChange);

void BM_FullRebuild(benchmark::State& state) {
  ListFixture f;
  std::uint64_t before = f.rebuilds();
  for (auto _ : state) {
    // Running the list's builder again makes a fresh ListViewBuilder and itemBuilder, so rows get
    // new Cell widgets though their text stays the same.
    f.rebuildList([&] { ++f.generation; });
    Binding::instance().drawFrame();
  }
  state.counters["elements_rebuilt_per_frame"] =
      static_cast<double>(f.rebuilds() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FullRebuild);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The goal is a ratio: one row's change may take at most a hundredth of the full rebuild's time.
  return bench::runAndReport({{"BM_OneRowChange", "BM_FullRebuild", 0.01}});
}
