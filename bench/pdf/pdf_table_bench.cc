// A bordered items table of 3,000 rows against one of 300, composed to PDF bytes in one run: the
// layout grows with the rows (about 10 times), not with their square.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "base/testing/build_paths.h"
#include "bench/bench_ratio.h"
#include "platform/pdf/pdf.h"

namespace {

// Builds a document with one bordered table of a given row count and times turning it into PDF
// bytes. Both benchmarks go through composeTable, which prepares the document and the fonts before
// its timed loop, so the measured time is rendering alone. main then hands the two results to the
// ratio report, the larger table first.
pdf::Document itemsDocument(int rows) {
  pdf::Table table{.columns = {{3}, {1}, {1}, {1}},
                   .headerFill = pdf::Color::hex(0xeeeeee),
                   .border = pdf::Color::hex(0xe0e0e0)};
  table.header.push_back(
      pdf::TableRow{{pdf::Text{"Description", {.bold = true}}, pdf::Text{"Qty", {.bold = true}},
                     pdf::Text{"Unit Price", {.bold = true}}, pdf::Text{"Total", {.bold = true}}}});
  for (int i = 0; i < rows; ++i) {
    std::string n = std::to_string(i);
    table.rows.push_back(pdf::TableRow{{pdf::Text{"Line item " + n + " with a longer description"},
                                        pdf::Text{"2"}, pdf::Text{"$12.50"}, pdf::Text{"$25.00"}}});
  }
  pdf::Document doc;
  doc.body = {table};
  doc.creationDate = "2026-01-01T00:00:00";
  return doc;
}

void composeTable(benchmark::State& state, int rows) {
  const pdf::Document doc = itemsDocument(rows);
  const std::shared_ptr<pdf::FontSet> fonts =
      pdf::FontSet::load({base::testing::sourcePath("assets/fonts")});
  for (auto _ : state) {
    pdf::Bytes bytes = pdf::render(doc, *fonts);
    // Keeps the compiler from dropping bytes that nothing else reads.
    benchmark::DoNotOptimize(bytes);
  }
}

void BM_PdfTable300(benchmark::State& state) {
  composeTable(state, 300);
}
void BM_PdfTable3000(benchmark::State& state) {
  composeTable(state, 3000);
}
BENCHMARK(BM_PdfTable300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfTable3000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // From 300 to 3,000 rows, linear cost gives a ratio near 10 and square cost one near 100; 15.0
  // lies between them. The names must match the registered functions.
  return bench::runAndReport({{"BM_PdfTable3000", "BM_PdfTable300", 15.0}});
}
