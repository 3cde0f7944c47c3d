// One keystroke's suggestions under an estimate line's description over 1,000 pricebook items and
// 20,000 catalog parts, against a plain substring scan of the same precomputed texts (goal: at most
// 1.5 times). The query names one part, so both go through every text. The whole keystroke in a
// line card, with its redraw, is measured beside them.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/estimates/estimate_line_cards.h"
#include "app/estimates/estimate_line_editor.h"
#include "bench/bench_ratio.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/scaffold.h"

namespace {

using namespace ui;

constexpr int kItems = 1'000;
constexpr int kParts = 20'000;
const char* const kTyped[] = {"x12345-", "x12345-b"};
const char* const kNouns[] = {"Valve", "Filter", "Hose", "Pump", "Seal kit", "Bearing", "Gasket"};
const char* const kKinds[] = {"brass", "steel", "nylon", "rubber", "cast iron"};

std::shared_ptr<app::EstimateLineCatalog> makeCatalog() {
  std::vector<app::ServiceItem> items;
  for (int i = 0; i < kItems; ++i) {
    app::ServiceItem item;
    item.id = i + 1;
    item.organizationId = "org";
    item.category = i % 2 ? "Plumbing" : "HVAC";
    item.name = std::string(kNouns[i % 7]) + " service " + std::to_string(i);
    if (i % 3 == 0)
      item.description = "Includes travel and " + std::string(kKinds[i % 5]) + " parts";
    item.basePrice = app::Money::fromInt(40 + i % 200);
    items.push_back(std::move(item));
  }
  std::vector<app::PartsRow> parts;
  for (int i = 0; i < kParts; ++i) {
    base::Json row = {{"id", i + 1},
                      {"description", std::string(kNouns[i % 7]) + " " + kKinds[i % 5] + " " +
                                          std::to_string(6 + i % 40) + " mm"},
                      {"part_number", "PN-" + std::to_string(100000 + i)},
                      {"mfg_part_number", "X" + std::to_string(i) + (i % 2 ? "-A" : "-B")},
                      {"price", i % 4 ? 12.5 + i % 90 : 0},
                      {"cost", 8.25 + i % 60}};
    parts.emplace_back(std::move(row));
  }
  return std::make_shared<app::EstimateLineCatalog>(std::move(items), std::move(parts));
}

const app::EstimateLineCatalog& catalog() {
  static const auto c = makeCatalog();
  return *c;
}

void BM_LineSuggestions(benchmark::State& state) {
  const auto& c = catalog();
  const app::Money markup = app::Money::fromInt(25);
  int i = 0;
  std::size_t shown = 0;
  for (auto _ : state) {
    auto found = app::matchingSuggestions(c, kTyped[i++ % 2], false, false, markup);
    shown = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  state.counters["shown"] = static_cast<double>(shown);
}
BENCHMARK(BM_LineSuggestions)->Unit(benchmark::kMicrosecond);

void BM_PlainSubstringScan(benchmark::State& state) {
  const auto& c = catalog();
  std::vector<std::size_t> hits;
  int i = 0;
  for (auto _ : state) {
    const std::string q = kTyped[i++ % 2];
    hits.clear();
    for (std::size_t r = 0; r < c.itemTexts().size(); ++r)
      if (c.itemTexts()[r].find(q) != std::string::npos) hits.push_back(r);
    for (std::size_t r = 0; r < c.partTexts().size(); ++r)
      if (c.partTexts()[r].find(q) != std::string::npos) hits.push_back(kItems + r);
    benchmark::DoNotOptimize(hits.data());
  }
}
BENCHMARK(BM_PlainSubstringScan)->Unit(benchmark::kMicrosecond);

// The keystroke as the user makes it: the card's field takes the text and the sections redraw.
void BM_CardKeystroke(benchmark::State& state) {
  auto editor = std::make_shared<app::EstimateLineEditor>();
  editor->setCatalog(catalog().pricebookItems(), catalog().catalogParts());
  editor->addBlankPartLine();
  WidgetTester t;
  t.pumpWidget(App({.home = Scaffold({.body = make<app::EstimateLineSections>(
                                          app::EstimateLineSectionsProps{.editor = editor})})}));
  t.pumpAndSettle();
  const Finder field = find::descendant(find::byKey(ValueKey("estimate-line-0")),
                                        find::byKey(ValueKey("line-description")));
  int i = 0;
  for (auto _ : state) {
    t.enterText(field, kTyped[i++ % 2]);
    t.pump();
  }
}
BENCHMARK(BM_CardKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // In alternating rounds: the machine is shared, and load comes and goes between runs.
  return bench::runAndReport({}, {{"BM_LineSuggestions", "BM_PlainSubstringScan", 1.5}}, 7);
}
