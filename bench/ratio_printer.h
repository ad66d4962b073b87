// Runs the registered benchmarks and gives each one's median time per
// iteration, so that a benchmark can print ratios. The medians are taken over
// all repetitions of each (--benchmark_repetitions), so one unlucky repetition
// does not decide the figure; with --benchmark_report_aggregates_only (or
// display_aggregates_only) the library's own median is taken instead.
//
// A case that fails to run (skip_with_error, or an error the reporter saw)
// or a refused command line makes the run fail: the mains return 1, and a
// ratio whose figures are missing is not printed but reported as a failure.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_flags.h"

namespace orvane::bench {

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Cases that failed to run, as "name: reason", as the reporter saw them.
inline std::vector<std::string>& failures() {
  static std::vector<std::string> list;
  return list;
}

// Errors raised through skip_with_error, counted whatever the reporting
// flags let the reporter see (with --benchmark_report_aggregates_only one
// failed repetition among good ones reaches no reporter).
inline std::atomic<int>& skipped_with_error() {
  static std::atomic<int> count{0};
  return count;
}

inline void skip_with_error(benchmark::State& state, const std::string& reason) {
  ++skipped_with_error();
  state.SkipWithError(reason.c_str());
}

struct MedianTimes {
  // Nanoseconds per iteration by benchmark name ("BM_Name" or "BM_Name/arg"),
  // in real time (or the manual time of a case that sets it).
  std::map<std::string, double> ns;
  std::map<std::string, std::size_t> repetitions;
};

// `argv` with `defaults` ("--flag=value") added for each flag that the
// caller did not give; the strings live as long as the program.
inline std::vector<char*> with_default_flags(int argc, char** argv, const std::vector<std::string>& defaults) {
  static std::vector<std::string> added;
  std::vector<char*> out(argv, argv + argc);
  for (const std::string& flag : defaults) {
    const std::string name = flag.substr(0, flag.find('=') + 1);
    const bool given = std::any_of(argv + 1, argv + argc,
                                   [&](const char* arg) { return std::strncmp(arg, name.c_str(), name.size()) == 0; });
    if (!given) added.push_back(flag);
  }
  for (std::string& flag : added) out.push_back(flag.data());
  return out;
}

// Hands the command line to Google Benchmark; false when it is refused (see
// bench_flags.h). A bench that prepares at length reads it first.
inline bool read_command_line(int argc, char** argv) {
  if (!take_flags(argc, argv, {})) return false;
  benchmark::Initialize(&argc, argv);
  return !benchmark::ReportUnrecognizedArguments(argc, argv);
}

// Runs the benchmarks of a command line read before. None when a case
// failed to run (each failure is written to standard error).
inline std::optional<MedianTimes> run_read_command_line() {
  struct RepetitionReporter : benchmark::ConsoleReporter {
    std::map<std::string, std::vector<double>> ns_per_iteration;
    std::map<std::string, std::pair<double, std::size_t>> library_median;  // ns, repetitions
    void ReportRuns(const std::vector<Run>& runs) override {
      for (const Run& run : runs) {
        std::string name = run.run_name.function_name;
        if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
        if (run.error_occurred) {
          const std::string failure = name + ": " + run.error_message;
          if (std::find(failures().begin(), failures().end(), failure) == failures().end())
            failures().push_back(failure);
          continue;
        }
        if (run.iterations <= 0) continue;
        const double ns = run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations);
        if (run.run_type == Run::RT_Iteration) ns_per_iteration[name].push_back(ns);
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
          library_median[name] = {ns, static_cast<std::size_t>(run.repetitions)};
      }
      ConsoleReporter::ReportRuns(runs);
    }
  };
  RepetitionReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const std::string& failure : failures()) std::fprintf(stderr, "failed to run: %s\n", failure.c_str());
  if (failures().empty() && skipped_with_error() > 0)
    std::fprintf(stderr, "failed to run: %d repetition(s) skipped with an error\n", skipped_with_error().load());
  if (!failures().empty() || skipped_with_error() > 0) return std::nullopt;
  MedianTimes times;
  for (const auto& [name, median_ns] : reporter.library_median) {
    times.ns[name] = median_ns.first;
    times.repetitions[name] = median_ns.second;
  }
  for (const auto& [name, values] : reporter.ns_per_iteration) {
    times.ns[name] = median(values);
    times.repetitions[name] = values.size();
  }
  return times;
}

// None for a refused command line or when a case failed to run.
inline std::optional<MedianTimes> run_for_median_times(int argc, char** argv) {
  if (!read_command_line(argc, argv)) return std::nullopt;
  return run_read_command_line();
}

// Prints "{label}: {ratio} (medians of {n} and {m} repetitions)" of the
// median times of `measured` over `baseline`; false (with a message) when
// either has no time.
inline bool print_ratio(const MedianTimes& times, const std::string& measured, const std::string& baseline,
                        const std::string& label) {
  const auto numerator = times.ns.find(measured);
  const auto denominator = times.ns.find(baseline);
  if (numerator == times.ns.end() || denominator == times.ns.end() || numerator->second <= 0 ||
      denominator->second <= 0) {
    std::fprintf(stderr, "%s: no time for %s\n", label.c_str(),
                 numerator == times.ns.end() || numerator->second <= 0 ? measured.c_str() : baseline.c_str());
    return false;
  }
  std::printf("%s: %.2f (medians of %zu and %zu repetitions)\n", label.c_str(), numerator->second / denominator->second,
              times.repetitions.at(measured), times.repetitions.at(baseline));
  return true;
}

// Runs the benchmarks and prints the ratio of `measured` over `baseline`;
// the exit status of the bench (1 when a case failed or a figure is missing).
inline int run_and_print_ratio(int argc, char** argv, const std::string& measured, const std::string& baseline,
                               const std::string& label) {
  std::optional<MedianTimes> times = run_for_median_times(argc, argv);
  if (!times) return 1;
  return print_ratio(*times, measured, baseline, label) ? 0 : 1;
}

// Runs the benchmarks; the exit status of the bench.
inline int run_benchmarks(int argc, char** argv) { return run_for_median_times(argc, argv) ? 0 : 1; }

}  // namespace orvane::bench
