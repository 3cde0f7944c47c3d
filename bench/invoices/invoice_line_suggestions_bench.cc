// One keystroke's part suggestions under an invoice line's description over 20,000 catalog parts,
// against the bare loop of part scores over the same fields (goal: at most 1.5 times). The query
// matches a few hundred parts, so the ranking has work to do besides the scores. The whole
// keystroke in a line card, with its redraw, is measured beside them.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/backend/sqlite/part_search.h"
#include "app/invoices/invoice_line_cards.h"
#include "app/invoices/invoice_line_editor.h"
#include "bench/bench_ratio.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"

namespace {

using namespace ui;

constexpr int kParts = 20'000;
const char* const kTyped[] = {"x123", "x1234"};
const char* const kNouns[] = {"Valve", "Filter", "Hose", "Pump", "Seal kit", "Bearing", "Gasket"};
const char* const kKinds[] = {"brass", "steel", "nylon", "rubber", "cast iron"};

std::vector<app::PartsRow> makeParts() {
  std::vector<app::PartsRow> parts;
  parts.reserve(kParts);
  for (int i = 0; i < kParts; ++i) {
    base::Json row = {{"id", i + 1},
                      {"description", std::string(kNouns[i % 7]) + " " + kKinds[i % 5] + " " +
                                          std::to_string(6 + i % 40) + " mm"},
                      {"part_number", "PN-" + std::to_string(100000 + i)},
                      {"mfg_part_number", "X" + std::to_string(i) + (i % 2 ? "-A" : "-B")},
                      {"price", 12.5 + i % 90}};
    if (i % 3 == 0) row["barcode"] = std::to_string(400000000000 + i);
    parts.emplace_back(std::move(row));
  }
  return parts;
}

const app::InvoiceLineCatalog& catalog() {
  static const app::InvoiceLineCatalog c({}, makeParts());
  return c;
}

void BM_PartSuggestions(benchmark::State& state) {
  const auto& c = catalog();
  int i = 0;
  std::size_t shown = 0;
  for (auto _ : state) {
    auto found = app::matchingParts(c, kTyped[i++ % 2], false);
    shown = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  state.counters["shown"] = static_cast<double>(shown);
}
BENCHMARK(BM_PartSuggestions)->Unit(benchmark::kMicrosecond);

void BM_BareScoreLoop(benchmark::State& state) {
  const auto& entries = catalog().partEntries();
  int i = 0;
  for (auto _ : state) {
    const std::string q = kTyped[i++ % 2];
    int best = 0;
    for (const auto& e : entries) {
      const int s = app::PartSearch::score(e.description, e.mfgPartNumber, e.partNumber, q,
                                           {.barcode = e.barcode});
      if (s > best) best = s;
    }
    benchmark::DoNotOptimize(best);
  }
}
BENCHMARK(BM_BareScoreLoop)->Unit(benchmark::kMicrosecond);

// The keystroke as the user makes it: the card's field takes the text and the section redraws.
void BM_CardKeystroke(benchmark::State& state) {
  auto editor = std::make_shared<app::InvoiceLineEditor>();
  editor->setParts(catalog().parts());
  WidgetTester t;
  t.pumpWidget(
      App({.home = Scaffold({.body = SingleChildScrollView(
                                 {.child = make<app::InvoiceLineSection>(
                                      app::InvoiceLineSectionProps{.editor = editor})})})}));
  t.pumpAndSettle();
  const Finder field = find::descendant(find::byKey(ValueKey("invoice-line-0")),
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
  return bench::runAndReport({}, {{"BM_PartSuggestions", "BM_BareScoreLoop", 1.5}}, 7);
}
