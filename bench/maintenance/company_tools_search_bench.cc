// One keystroke of the company tools search over 5,000 tools (the search texts made once when the
// list loads) against a plain substring scan of the same precomputed lower-case texts, in one run
// (goal: at most 2 times). The texts made afresh on every keystroke are timed beside them (no
// goal), to show what making them once per load saves.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "app/maintenance/company_tools.h"
#include "base/json.h"
#include "bench/bench_ratio.h"

namespace {

constexpr int kTools = 5'000;
const char* const kBrands[] = {"Milwaukee", "DeWalt", "Makita", "Bosch", "Hilti", nullptr};
const char* const kHolders[] = {"Dana Reyes", "Pat Lee", "Sam Ortiz", nullptr, nullptr};
const char* const kPlaces[] = {"Warehouse", "Service Truck", "North Yard", "Cage B"};

std::vector<base::Json> tools() {
  std::vector<base::Json> out;
  out.reserve(kTools);
  for (int i = 0; i < kTools; ++i) {
    const char* brand = kBrands[i % 6];
    const char* holder = kHolders[i % 5];
    out.push_back({{"id", i},
                   {"name", "Tool number " + std::to_string(i)},
                   {"brand", brand ? base::Json(brand) : base::Json()},
                   {"model", "M" + std::to_string(i * 7 % 9973)},
                   {"barcode", "0" + std::to_string(100000000000LL + i * 31)},
                   {"serial_number", "SN-" + std::to_string(i)},
                   {"checked_out_name", holder ? base::Json(holder) : base::Json()},
                   {"storage_locations",
                    holder ? base::Json()
                           : base::Json{{"name", kPlaces[i % 4]}, {"location_type", "other"}}}});
  }
  return out;
}

const std::vector<base::Json>& rows() {
  static const auto all = tools();
  return all;
}

// The query of one keystroke, as the box holds it.
const std::string kQuery = " Dana R";

void BM_SearchKeystroke(benchmark::State& state) {
  const app::CompanyToolSearch search(rows());
  for (auto _ : state) {
    auto shown = search.matches(kQuery);
    benchmark::DoNotOptimize(shown.data());
  }
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMicrosecond);

void BM_PlainScan(benchmark::State& state) {
  std::vector<std::string> texts;
  for (const auto& row : rows()) texts.push_back(app::toolHaystack(row));
  const std::string query = "dana r";
  for (auto _ : state) {
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < texts.size(); ++i)
      if (texts[i].find(query) != std::string::npos) shown.push_back(i);
    benchmark::DoNotOptimize(shown.data());
  }
}
BENCHMARK(BM_PlainScan)->Unit(benchmark::kMicrosecond);

void BM_TextsPerKeystroke(benchmark::State& state) {
  for (auto _ : state) {
    auto shown = app::CompanyToolSearch(rows()).matches(kQuery);
    benchmark::DoNotOptimize(shown.data());
  }
}
BENCHMARK(BM_TextsPerKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport({{"BM_SearchKeystroke", "BM_PlainScan", 2.0}});
}
