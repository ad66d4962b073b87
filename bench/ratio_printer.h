// Runs the registered benchmarks, then prints the median time per iteration
// of one benchmark divided by that of another. The medians are taken over
// all repetitions of each (--benchmark_repetitions, or Repetitions() in the
// registration), so one unlucky repetition does not decide the figure.
#pragma once

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace orvane::bench {

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Prints "{label}: {ratio} (medians of {n} and {m} repetitions)".
inline int run_and_print_ratio(int argc, char** argv, const std::string& measured, const std::string& baseline,
                               const std::string& label) {
  struct RepetitionReporter : benchmark::ConsoleReporter {
    std::map<std::string, std::vector<double>> ns_per_iteration;
    void ReportRuns(const std::vector<Run>& runs) override {
      for (const Run& run : runs) {
        if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred) {
          ns_per_iteration[run.run_name.function_name].push_back(run.real_accumulated_time * 1e9 /
                                                                 static_cast<double>(run.iterations));
        }
      }
      ConsoleReporter::ReportRuns(runs);
    }
  };
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RepetitionReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::vector<double>& numerators = reporter.ns_per_iteration[measured];
  const std::vector<double>& denominators = reporter.ns_per_iteration[baseline];
  const double numerator = median(numerators);
  const double denominator = median(denominators);
  if (numerator > 0 && denominator > 0) {
    std::printf("%s: %.2f (medians of %zu and %zu repetitions)\n", label.c_str(), numerator / denominator,
                numerators.size(), denominators.size());
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace orvane::bench
