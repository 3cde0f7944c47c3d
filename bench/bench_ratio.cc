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
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> perIteration;
};

}  // namespace

int runAndReport(const std::vector<Ratio>& ratios) {
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const auto& r : ratios) {
    auto s = reporter.perIteration.find(r.subject);
    auto b = reporter.perIteration.find(r.baseline);
    if (s == reporter.perIteration.end() || b == reporter.perIteration.end() || b->second <= 0) {
      std::printf("ratio %s/%s: not measured\n", r.subject.c_str(), r.baseline.c_str());
      continue;
    }
    double ratio = s->second / b->second;
    bool met = r.atLeast ? ratio >= r.goal : ratio <= r.goal;
    std::printf("ratio %s/%s = %.2f (goal %s %.2f: %s)\n", r.subject.c_str(), r.baseline.c_str(),
                ratio, r.atLeast ? ">=" : "<=", r.goal, met ? "met" : "NOT met");
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
