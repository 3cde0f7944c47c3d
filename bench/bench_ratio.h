// Runs the registered benchmarks and prints how each compares with its baseline, measured in the
// same run: "ratio <case>/<baseline> = <x> (goal <op> <y>: met)", or "(for information: ...)".
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace bench {

struct Ratio {
  std::string subject;   // benchmark name
  std::string baseline;  // benchmark name
  double goal;           // the ratio to stay under (or over, with atLeast)
  bool atLeast = false;
  // Compare the medians of repeated runs (Repetitions + ReportAggregatesOnly) by function name.
  bool median = false;
  std::string note;  // appended to the goal, e.g. how the samples were taken
  // Printed with no goal, as "for information": a comparison kept for its figure, whose baseline
  // does other work than the subject (the reason belongs in the note).
  bool informational = false;
};

// A comparison printed for its figure only, `why` saying what the baseline leaves out.
inline Ratio forInformation(std::string subject, std::string baseline, std::string why) {
  return {.subject = std::move(subject),
          .baseline = std::move(baseline),
          .goal = 0,
          .note = std::move(why),
          .informational = true};
}

// Call from main() after benchmark::Initialize. Returns 0; goals are reported, not enforced.
int runAndReport(const std::vector<Ratio>& ratios);

// Runs only the ratio's two benchmarks, back to back, `rounds` times (the baseline first in odd
// rounds, the subject first in even ones) and reports the median of the rounds' ratios with the
// lowest and highest: on a shared machine load comes and goes between rounds, and the two runs
// of one round see about the same. `median` is ignored. Call instead of runAndReport.
int runAlternating(const Ratio& ratio, int rounds);

// runAndReport for `ratios`, leaving out the benchmarks of `alternating`, then each of those in
// rounds as runAlternating does. A --benchmark_filter given runs what it names once instead.
int runAndReport(const std::vector<Ratio>& ratios, const std::vector<Ratio>& alternating,
                 int rounds);

// The name the library reports for a benchmark run a fixed number of iterations.
inline std::string withIterations(const std::string& benchmark, int iterations) {
  return benchmark + "/iterations:" + std::to_string(iterations);
}

}  // namespace bench
