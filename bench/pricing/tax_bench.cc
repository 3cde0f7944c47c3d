// Tax over an invoice of 1,000 lines with two stacked rates, exact money against the same loop in
// double, in one run: what exactness costs per invoice.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/services/tax/tax_service.h"
#include "app/utils/money.h"
#include "bench/bench_ratio.h"

namespace {

constexpr int kLines = 1'000;

// Line totals with cents and odd tenths of a cent, every third one a part.
std::vector<double> lineTotals() {
  std::vector<double> totals;
  for (int i = 0; i < kLines; ++i) totals.push_back(12.345 + (i % 97) * 3.21 + (i % 7) * 0.005);
  return totals;
}

app::TaxProfile profile() {
  app::TaxProfile p;
  p.id = 1;
  p.name = "County";
  p.taxParts = true;
  p.taxServices = false;
  // Parsed from text, so no double stands between the written rate and the money type.
  // BM_TaxDouble repeats both rates and must change with them.
  p.rates = {{.name = "State", .rate = *app::Money::parse("0.056"), .sortOrder = 0},
             {.name = "City", .rate = *app::Money::parse("0.023"), .sortOrder = 1}};
  return p;
}

void BM_TaxExactMoney(benchmark::State& state) {
  const app::TaxProfile taxProfile = profile();
  std::vector<app::TaxableLineHint> hints;
  app::Money subtotal;
  int i = 0;
  for (double total : lineTotals()) {
    hints.push_back({.isPart = i++ % 3 == 0, .total = app::Money::fromDouble(total)});
    subtotal += hints.back().total;
  }
  for (auto _ : state) {
    auto tax = app::TaxService::computeFromProfile(taxProfile, subtotal, hints);
    benchmark::DoNotOptimize(tax);
  }
}
BENCHMARK(BM_TaxExactMoney);

struct DoubleBreakdownLine {
  std::string name;
  double rate;
  double amount;
};

struct DoubleTaxComputation {
  double combinedRate = 0;
  double totalTax = 0;
  std::vector<DoubleBreakdownLine> breakdown;
  double taxableSubtotal = 0;
};

// Halves go away from zero, but on the binary value: 1.005 * 100 falls just under 100.5 and gives
// 1.00.
double roundCents(double v) { return std::round(v * 100) / 100; }

void BM_TaxDouble(benchmark::State& state) {
  struct Hint {
    bool isPart;
    double total;
  };
  struct Rate {
    std::string name;
    double rate;
  };
  const std::vector<Rate> rates{{"State", 0.056}, {"City", 0.023}};
  std::vector<Hint> hints;
  int i = 0;
  for (double total : lineTotals()) hints.push_back({i++ % 3 == 0, total});
  for (auto _ : state) {
    DoubleTaxComputation tax;
    double taxable = 0;
    for (const Hint& h : hints) {
      if (h.isPart) taxable += h.total;
    }
    taxable = roundCents(taxable);
    double running = 0;
    for (const Rate& r : rates) {
      // Written as a negation so that a NaN rate is skipped along with zero and negative ones.
      if (!(r.rate > 0)) continue;
      // Both rates apply to the same base and are rounded separately, so the breakdown adds up to
      // the total: 10.20 gives 0.57 + 0.23 = 0.80, where 7.9% at once would give 0.81.
      const double amount = roundCents(taxable * r.rate);
      tax.breakdown.push_back({r.name, r.rate, amount});
      tax.combinedRate += r.rate;
      running += amount;
    }
    // Cleans off the binary residue of adding cents.
    tax.totalTax = roundCents(running);
    tax.taxableSubtotal = taxable;
    benchmark::DoNotOptimize(tax);
  }
}
BENCHMARK(BM_TaxDouble);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  return bench::runAndReport({{"BM_TaxExactMoney", "BM_TaxDouble", 5.0}});
}
