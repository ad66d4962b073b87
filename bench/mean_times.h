// Runs the registered benchmarks with the console's report and gives each
// one's mean wall time per iteration, so that a benchmark can print ratios.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace orvane::bench {

// Nanoseconds by benchmark name ("BM_Name/arg"); none for unknown arguments.
inline std::optional<std::map<std::string, double>> run_for_mean_times(int argc, char** argv) {
  struct MeanTimeReporter : benchmark::ConsoleReporter {
    std::map<std::string, double> mean_ns;
    void ReportRuns(const std::vector<Run>& runs) override {
      for (const Run& run : runs) {
        if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
          mean_ns[run.benchmark_name()] = run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations);
        }
      }
      ConsoleReporter::ReportRuns(runs);
    }
  };
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return std::nullopt;
  MeanTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.mean_ns;
}

}  // namespace orvane::bench
