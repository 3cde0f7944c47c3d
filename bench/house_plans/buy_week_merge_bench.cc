// Merging 50,000 buy needs (5,000 materials across 40 houses, keys in mixed case and padding)
// into the buy week, against a plain hash-map sum of their quantities by trimmed, lower-cased key
// (goal: at most 2 times).
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "app/models/two_product_ops.h"
#include "bench/bench_ratio.h"

namespace {

constexpr int kNeeds = 50000;
constexpr int kMaterials = 5000;

const std::vector<app::BuyNeed>& needs() {
  static const std::vector<app::BuyNeed> all = [] {
    std::vector<app::BuyNeed> out;
    out.reserve(kNeeds);
    for (int i = 0; i < kNeeds; ++i) {
      app::BuyNeed n;
      const int m = (i * 7919) % kMaterials;
      n.key = (i % 3 == 0 ? " Material " : "material ") + std::to_string(m);
      n.label = "Material " + std::to_string(m);
      n.quantity = 1 + i % 5;
      n.unit = i % 2 ? "box" : "";
      n.onHand = i % 11 == 0 ? 2 : 0;
      n.source = "House " + std::to_string(i % 40);
      if (i % 4 == 0) n.estimatedCost = 12.5;
      n.dueThisWeek = i % 13 == 0;
      out.push_back(std::move(n));
    }
    return out;
  }();
  return all;
}

// The keys here are ASCII: trimming and lower-casing them needs no Unicode tables.
void BM_TrimmedLowerSum(benchmark::State& state) {
  const auto& all = needs();
  for (auto _ : state) {
    std::unordered_map<std::string, double> sums;
    std::string key;
    for (const auto& n : all) {
      const std::size_t first = n.key.find_first_not_of(" \t\n\r\f\v");
      if (first == std::string::npos) continue;
      const std::size_t last = n.key.find_last_not_of(" \t\n\r\f\v");
      key.assign(n.key, first, last - first + 1);
      for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      sums[key] += n.quantity;
    }
    if (sums.size() != kMaterials) state.SkipWithError("the sum lost materials");
    benchmark::DoNotOptimize(sums);
  }
}
BENCHMARK(BM_TrimmedLowerSum)->Unit(benchmark::kMillisecond);

void BM_Merge(benchmark::State& state) {
  const auto& all = needs();
  std::vector<app::BuyWeekLine> lines;
  for (auto _ : state) {
    lines = app::BuyWeekEngine::merge(all);
    benchmark::DoNotOptimize(lines);
  }
  if (lines.size() != kMaterials) state.SkipWithError("the merge lost materials");
}
BENCHMARK(BM_Merge)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport({}, {{"BM_Merge", "BM_TrimmedLowerSum", 2.0}}, 5);
}
