/*
 * Runs the benchmarks through a reporter that keeps their times by name, then divides each
 * subject's time by its baseline's and prints the quotient. One path runs a filter's benchmarks
 * once and looks up every pair; the other repeats a single pair in alternating order and takes the
 * median quotient. Names are the only link between a ratio and its benchmarks, so they must equal
 * what the library reports, suffixes such as "/iterations:3" included, or the pair prints as not
 * measured. Each entry point shuts the library down once, after its last run.
 */
#include "bench/bench_ratio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace bench {
namespace {

// Plain output (no colour codes) so every "ratio" line starts its line for scripts/bench.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  CollectingReporter() : ConsoleReporter(OO_Tabular) {}
  // The machine's description once, however many times benchmarks are run through it.
  bool ReportContext(const Context& context) override {
    // True lets the library go on with the run; false would make it stop before any benchmark.
    if (contextShown_) return true;
    contextShown_ = true;
    return ConsoleReporter::ReportContext(context);
  }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      // A run that stopped with an error measured nothing: its time must not make a ratio.
      if (r.error_occurred) {
        // An earlier repetition may already have stored a time under this name, so it is removed
        // as well.
        perIteration.erase(r.benchmark_name());
        medians.erase(r.run_name.function_name);
        continue;
      }
      // The adjusted time is per iteration and in the benchmark's own Unit(), so both sides of a
      // ratio must be registered with the same unit.
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        perIteration[r.benchmark_name()] = r.GetAdjustedRealTime();
      // The function name carries no arguments: BM_X/8 and BM_X/1000 would share the entry BM_X,
      // and the later one would stay.
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        medians[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Keyed by full name, arguments included; of several repetitions the last one's time stays.
  std::map<std::string, double> perIteration;
  std::map<std::string, double> medians;

 private:
  bool contextShown_ = false;
};

void printRatio(const Ratio& r, double ratio, const std::string& note) {
  if (r.informational) {
    std::printf("ratio %s/%s = %.*f (for information%s%s)\n", r.subject.c_str(),
                r.baseline.c_str(), ratio < 0.095 ? 4 : 2, ratio, note.empty() ? "" : ": ",
                note.c_str());
    return;
  }
  // The unrounded ratio is compared, and equality meets the goal either way. A ratio of 3.004
  // against at most 3 prints as 3.00 yet is NOT met.
  bool met = r.atLeast ? ratio >= r.goal : ratio <= r.goal;
  // Small ratios keep their first digits: 0.0014 against a goal of 0.01 is not "0.00".
  std::printf("ratio %s/%s = %.*f (goal %s %.2f: %s%s%s)\n", r.subject.c_str(), r.baseline.c_str(),
              ratio < 0.095 ? 4 : 2, ratio, r.atLeast ? ">=" : "<=", r.goal, met ? "met" : "NOT met",
              note.empty() ? "" : "; ", note.c_str());
}

// A benchmark's full name as a filter that matches only it.
std::string exactFilter(const std::string& name) {
  // The library searches for the pattern anywhere in a name, so without the anchors BM_X/100 would
  // also run BM_X/1000. Dots are escaped below: BM_X/min_time:3.000 becomes
  // ^BM_X/min_time:3\.000$.
  std::string out = "^";
  for (char c : name) {
    if (c == '.' || c == '[' || c == ']' || c == '(' || c == ')' || c == '*' || c == '+' ||
        c == '?' || c == '^' || c == '$' || c == '|' || c == '\\')
      out += '\\';
    out += c;
  }
  return out + "$";
}

void reportAlternating(const Ratio& r, int rounds) {
  std::vector<double> ratios;
  CollectingReporter reporter;
  for (int round = 0; round < rounds; ++round) {
    // Forgets the previous round, so that a benchmark failing in this one cannot be paired with an
    // old time; such a round adds no ratio.
    reporter.perIteration.clear();
    const std::string& first = round % 2 == 0 ? r.baseline : r.subject;
    const std::string& second = round % 2 == 0 ? r.subject : r.baseline;
    benchmark::RunSpecifiedBenchmarks(&reporter, exactFilter(first));
    benchmark::RunSpecifiedBenchmarks(&reporter, exactFilter(second));
    auto s = reporter.perIteration.find(r.subject);
    auto b = reporter.perIteration.find(r.baseline);
    if (s != reporter.perIteration.end() && b != reporter.perIteration.end() && b->second > 0)
      ratios.push_back(s->second / b->second);
  }
  if (ratios.empty()) {
    std::printf("ratio %s/%s: not measured\n", r.subject.c_str(), r.baseline.c_str());
  } else {
    std::sort(ratios.begin(), ratios.end());
    size_t n = ratios.size();
    // Sorted ratios 2.0, 2.4 and 3.1 give the middle one, 2.4; with 2.0, 2.4, 3.0 and 3.1 the two
    // middle ones are averaged to 2.7.
    double median = n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
    char spread[160];
    std::snprintf(spread, sizeof spread,
                  "median of %zu rounds, each running both back to back; lowest %.2f, highest %.2f",
                  n, ratios.front(), ratios.back());
    printRatio(r, median, r.note.empty() ? spread : r.note + "; " + spread);
  }
}

// Runs the benchmarks the filter names (all for an empty one) once and prints the ratios.
void reportOnce(const std::vector<Ratio>& ratios, const std::string& filter) {
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter, filter);
  for (const auto& r : ratios) {
    // A median ratio must therefore name bare functions, and the others full benchmark names.
    const auto& times = r.median ? reporter.medians : reporter.perIteration;
    auto s = times.find(r.subject);
    auto b = times.find(r.baseline);
    // Also the path of a pair the filter left out, wholly or in part; a zero baseline is refused
    // before the division.
    if (s == times.end() || b == times.end() || b->second <= 0) {
      std::printf("ratio %s/%s: not measured\n", r.subject.c_str(), r.baseline.c_str());
      continue;
    }
    printRatio(r, s->second / b->second, r.note);
  }
}

}  // namespace

int runAlternating(const Ratio& ratio, int rounds) {
  reportAlternating(ratio, rounds);
  benchmark::Shutdown();
  return 0;
}

int runAndReport(const std::vector<Ratio>& ratios) {
  reportOnce(ratios, benchmark::GetBenchmarkFilter());
  benchmark::Shutdown();
  return 0;
}

int runAndReport(const std::vector<Ratio>& ratios, const std::vector<Ratio>& alternating,
                 int rounds) {
  const std::string given = benchmark::GetBenchmarkFilter();
  // Empty, "." and "all" each select everything, so they count as no filter given.
  if (!given.empty() && given != "." && given != "all") {
    std::vector<Ratio> all = ratios;
    all.insert(all.end(), alternating.begin(), alternating.end());
    // The filter applies to this single pass, so pairs it does not name are printed as not
    // measured.
    return runAndReport(all);
  }
  // Every benchmark but the alternating ones' (a filter starting with "-" leaves out its matches).
  std::string others;
  for (const Ratio& r : alternating)
    for (const std::string* name : {&r.subject, &r.baseline})
      others += (others.empty() ? "-" : "|") + exactFilter(*name);
  // With nothing alternating there is nothing to leave out, and the filter as given already means
  // all.
  reportOnce(ratios, others.empty() ? given : others);
  for (const Ratio& r : alternating) reportAlternating(r, rounds);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
