// A configurator sheet of 10,000 pasted option rows read by ShowSpreadsheetSheet::parse, against
// splitting the same text at line ends and tabs into strings (goal: at most 2 times).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/show/show_option_spreadsheet.h"
#include "bench/bench_ratio.h"

namespace {

constexpr int kRows = 10'000;

// Built once, on the first call, which both benchmarks make before their loops, so the timings
// leave it out. Five lines come first: four pairs of label and value, then the column headings.
const std::string& sheetText() {
  static const std::string text = [] {
    std::string s =
        "customer name\tCrew Cab 4x4\r\nengineering name\tCREW-CAB-BOM\r\npart number\t4412-CC\r\n"
        "list price\t$48,900.00\r\ngroup\tcustomer name\tlist price\tdescription\tpart number\r\n";
    // Row 41, for example, is Group 1, Option 41, $1041.50 and P-41. The 40 group names repeat in
    // turn, 250 options to each.
    for (int i = 0; i < kRows; ++i)
      s += "Group " + std::to_string(i % 40) + "\tOption " + std::to_string(i) + "\t$" +
           std::to_string(1000 + i) + ".50\tA customer-facing description\tP-" +
           std::to_string(i) + "\r\n";
    return s;
  }();
  return text;
}

void BM_SplitLinesAndTabs(benchmark::State& state) {
  const std::string& text = sheetText();
  std::size_t cells = 0;
  for (auto _ : state) {
    std::vector<std::vector<std::string>> rows;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      // A last line without a line feed runs to the end of the text; start then passes text.size()
      // and the loop stops.
      if (end == std::string::npos) end = text.size();
      std::vector<std::string>& row = rows.emplace_back();
      std::size_t cell = start;
      // i goes up to and including end so that the last cell is written too. Only the line feed is
      // cut off, so that cell keeps its carriage return.
      for (std::size_t i = start; i <= end; ++i)
        if (i == end || text[i] == '\t') {
          row.emplace_back(text, cell, i - cell);
          cell = i + 1;
        }
      start = end + 1;
    }
    // Counts lines, not cells: 10,000 option rows and the five lines above them make 10,005.
    cells = rows.size();
    benchmark::DoNotOptimize(rows);
  }
  if (cells != kRows + 5) state.SkipWithError("the split missed lines");
}
BENCHMARK(BM_SplitLinesAndTabs)->Unit(benchmark::kMillisecond);

void BM_SheetParse(benchmark::State& state) {
  const std::string& text = sheetText();
  std::size_t options = 0;
  for (auto _ : state) {
    app::ShowSpreadsheetSheet sheet = app::ShowSpreadsheetSheet::parse(text);
    options = sheet.options.size();
    benchmark::DoNotOptimize(sheet);
  }
  // The five leading lines are not options, so exactly 10,000 are expected here.
  if (options != kRows) state.SkipWithError("the parser missed rows");
}
BENCHMARK(BM_SheetParse)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  return bench::runAlternating({"BM_SheetParse", "BM_SplitLinesAndTabs", 2}, 5);
}
