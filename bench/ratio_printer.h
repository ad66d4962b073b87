// Runs the registered benchmarks and gives each one's median time per
// iteration, so that a benchmark can print ratios. The medians are taken over
// all repetitions of each (--benchmark_repetitions, or Repetitions() in the
// registration), so one unlucky repetition does not decide the figure.
#pragma once

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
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

struct MedianTimes {
  // Nanoseconds per iteration by benchmark name ("BM_Name" or "BM_Name/arg").
  std::map<std::string, double> ns;
  std::map<std::string, std::size_t> repetitions;
};

// None for unknown arguments.
inline std::optional<MedianTimes> run_for_median_times(int argc, char** argv) {
  struct RepetitionReporter : benchmark::ConsoleReporter {
    std::map<std::string, std::vector<double>> ns_per_iteration;
    void ReportRuns(const std::vector<Run>& runs) override {
      for (const Run& run : runs) {
        if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred) {
          std::string name = run.run_name.function_name;
          if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
          ns_per_iteration[name].push_back(run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations));
        }
      }
      ConsoleReporter::ReportRuns(runs);
    }
  };
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return std::nullopt;
  RepetitionReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  MedianTimes times;
  for (const auto& [name, values] : reporter.ns_per_iteration) {
    times.ns[name] = median(values);
    times.repetitions[name] = values.size();
  }
  return times;
}

// Prints "{label}: {ratio} (medians of {n} and {m} repetitions)" of the
// median times of `measured` and `baseline`.
inline int run_and_print_ratio(int argc, char** argv, const std::string& measured, const std::string& baseline,
                               const std::string& label) {
  std::optional<MedianTimes> times = run_for_median_times(argc, argv);
  if (!times) return 1;
  const double numerator = times->ns[measured];
  const double denominator = times->ns[baseline];
  if (numerator > 0 && denominator > 0) {
    std::printf("%s: %.2f (medians of %zu and %zu repetitions)\n", label.c_str(), numerator / denominator,
                times->repetitions[measured], times->repetitions[baseline]);
  }
  return 0;
}

}  // namespace orvane::bench
