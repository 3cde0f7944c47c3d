// Reading a CSV export of 100,000 rows (about 20 MB) into rows keyed by column name, against
// libcsv's bare callbacks over the same text, read with the same settings, that only count fields
// and rows (goal: at most 2 times). Both read from memory; neither touches a file.
#include <benchmark/benchmark.h>
#include <csv.h>

#include <cstddef>
#include <string>

#include "app/services/import/csv_parse_utils.h"
#include "bench/bench_ratio.h"
#include "platform/csv/csv_reader.h"

namespace {

constexpr int kRows = 100'000;

const std::string& exportText() {
  static const std::string text = [] {
    std::string t =
        "Customer ID,Company Name,First Name,Last Name,E-mail Address,Phone,Street,City,State,"
        "ZIP/Postal code,Notes,Balance\n";
    for (int i = 0; i < kRows; ++i) {
      const std::string n = std::to_string(i);
      t += "C-" + n + ",\"Company " + n + ", LLC\",Ann" + n + ",Lee,ann" + n +
           "@mail.example,(480) 555-" + std::to_string(1000 + i % 9000) + "," + n +
           " Main Street Suite " + std::to_string(i % 400) + ",Mesa,AZ,0" +
           std::to_string(5000 + i % 300) + ",\"Gate code " + n +
           ", dog in the yard; call before arriving, \"\"side door\"\"\"," +
           std::to_string(i % 997) + ".50\n";
    }
    return t;
  }();
  return text;
}

void BM_CsvParseUtilsParse(benchmark::State& state) {
  const std::string& text = exportText();
  std::size_t rows = 0;
  for (auto _ : state) {
    auto parsed = app::CsvParseUtils::parse(text);
    rows = parsed.size();
    benchmark::DoNotOptimize(parsed.data());
  }
  if (rows != kRows) state.SkipWithError("wrong number of rows");
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_CsvParseUtilsParse)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);

// Where the time goes: the platform reader's records alone, before any row is made of them.
void BM_ReadRecordsAlone(benchmark::State& state) {
  const std::string& text = exportText();
  for (auto _ : state) {
    auto records = csv::readRecords(text);
    benchmark::DoNotOptimize(records.data());
  }
}
BENCHMARK(BM_ReadRecordsAlone)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);

struct Counts {
  std::size_t fields = 0, rows = 0;
};

void countField(void*, std::size_t, void* data) {
  ++static_cast<Counts*>(data)->fields;
}
void countRow(int, void* data) {
  ++static_cast<Counts*>(data)->rows;
}
int lineFeedOnly(unsigned char c) {
  return c == '\n';
}
int carriageReturnOnly(unsigned char c) {
  return c == '\r';
}

// libcsv reading as the import reads (records end at a line feed only, a carriage return before
// it dropped), its callbacks only counting; with its default settings when `sameReading` is off.
Counts bareRead(const std::string& text, bool sameReading) {
  Counts counts;
  csv_parser parser;
  csv_init(&parser, CSV_REPALL_NL);
  if (sameReading) {
    csv_set_term_func(&parser, lineFeedOnly);
    csv_set_space_func(&parser, carriageReturnOnly);
  }
  csv_parse(&parser, text.data(), text.size(), countField, countRow, &counts);
  csv_fini(&parser, countField, countRow, &counts);
  csv_free(&parser);
  return counts;
}

void BM_LibcsvBareCallbacks(benchmark::State& state) {
  Counts counts;
  for (auto _ : state) {
    counts = bareRead(exportText(), true);
    benchmark::DoNotOptimize(counts);
  }
  if (counts.rows != kRows + 1) state.SkipWithError("wrong number of rows");
}
BENCHMARK(BM_LibcsvBareCallbacks)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);

// For the record: libcsv's own line ends and spaces, which the import cannot use (a carriage
// return inside a cell would end the record), skip its per-character callbacks.
void BM_LibcsvDefaultSettings(benchmark::State& state) {
  Counts counts;
  for (auto _ : state) {
    counts = bareRead(exportText(), false);
    benchmark::DoNotOptimize(counts);
  }
}
BENCHMARK(BM_LibcsvDefaultSettings)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The machine is shared: rounds of the two side by side, their median ratio reported.
  return bench::runAndReport({},
                             {{.subject = "BM_CsvParseUtilsParse/min_warmup_time:0.500",
                               .baseline = "BM_LibcsvBareCallbacks/min_warmup_time:0.500",
                               .goal = 2.0}},
                             5);
}
