#include "bench/bench_ratio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace bench {
namespace {

// Plain output (no colour codes) so every "ratio" line starts its line for scripts/bench.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  CollectingReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        perIteration[r.benchmark_name()] = r.GetAdjustedRealTime();
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        medians[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> perIteration;
  std::map<std::string, double> medians;
};

}  // namespace

int runAndReport(const std::vector<Ratio>& ratios) {
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const auto& r : ratios) {
    const auto& times = r.median ? reporter.medians : reporter.perIteration;
    auto s = times.find(r.subject);
    auto b = times.find(r.baseline);
    if (s == times.end() || b == times.end() || b->second <= 0) {
      std::printf("ratio %s/%s: not measured\n", r.subject.c_str(), r.baseline.c_str());
      continue;
    }
    double ratio = s->second / b->second;
    bool met = r.atLeast ? ratio >= r.goal : ratio <= r.goal;
    // Small ratios keep their first digits: 0.0014 against a goal of 0.01 is not "0.00".
    std::printf("ratio %s/%s = %.*f (goal %s %.2f: %s%s%s)\n", r.subject.c_str(),
                r.baseline.c_str(), ratio < 0.095 ? 4 : 2, ratio, r.atLeast ? ">=" : "<=", r.goal,
                met ? "met" : "NOT met", r.note.empty() ? "" : "; ", r.note.c_str());
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
