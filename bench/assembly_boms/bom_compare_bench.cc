// Comparing a BOM file of 2,000 lines with 20,000 parts: compareWithInventory against building a
// hash map of the parts' exact part numbers and one look-up per line (goal: at most 2 times).
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "app/services/assembly_boms/bom_parser_service.h"
#include "bench/bench_ratio.h"

namespace {

constexpr int kParts = 20000;
constexpr int kLines = 2000;

struct Data {
  std::vector<base::Json> parts;
  std::vector<app::BomLineItem> lines;
  Data() {
    parts.reserve(kParts);
    for (int i = 0; i < kParts; ++i) {
      parts.push_back({{"part_number", "PN-" + std::to_string(100000 + i)},
                       {"mfg_part_number", "MFG-" + std::to_string(i * 7)},
                       {"description", "Hex bolt M" + std::to_string(i % 40) + " grade 8.8"},
                       {"part_type", "hardware"},
                       {"quantity", i % 50}});
    }
    // Every tenth part, spread over the list, as a file exported from the same catalog gives.
    for (int i = 0; i < kLines; ++i) {
      lines.push_back({.partNumber = "PN-" + std::to_string(100000 + (i * 10 + 7) % kParts),
                       .description = "Hex bolt",
                       .quantity = 2,
                       .lineNumber = i + 1});
    }
  }
};

const Data& data() {
  static const Data d;
  return d;
}

void BM_ExactHashLookups(benchmark::State& state) {
  const auto& d = data();
  for (auto _ : state) {
    std::unordered_map<std::string, std::size_t> index;
    index.reserve(d.parts.size());
    for (std::size_t i = 0; i < d.parts.size(); ++i)
      index.try_emplace(d.parts[i]["part_number"].get<std::string>(), i);
    double found = 0;
    for (const auto& line : d.lines) {
      const auto it = index.find(line.partNumber);
      if (it != index.end()) found += d.parts[it->second]["quantity"].get<double>();
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_ExactHashLookups)->Unit(benchmark::kMillisecond);

void BM_CompareWithInventory(benchmark::State& state) {
  const auto& d = data();
  for (auto _ : state) {
    auto rows = app::BomParserService::instance().compareWithInventory(d.lines, d.parts);
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_CompareWithInventory)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  data();
  return bench::runAndReport({}, {{"BM_CompareWithInventory", "BM_ExactHashLookups", 2.0}}, 5);
}
