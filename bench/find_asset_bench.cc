// find_asset of the largest embedded script (streamed through 4 KiB buffers
// into a growing buffer) against a one-shot decode of the same stream into a
// buffer of the known final size.
#include <cstdio>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include "embedded/embedded_asset_table.h"

namespace {

using orvane::embedded::EmbeddedAssetTable;
using orvane::embedded::EmbeddedFile;

const EmbeddedAssetTable kTable = orvane::embedded::compiled_in_table();

const EmbeddedFile* largest_script() {
  const EmbeddedFile* largest = nullptr;
  for (const EmbeddedFile& file : kTable.embedded_files) {
    if (file.path.ends_with(".js") && (!largest || file.compressed.size() > largest->compressed.size())) {
      largest = &file;
    }
  }
  return largest;
}

const EmbeddedFile* const kScript = largest_script();
double g_find_asset_ns = 0;
double g_one_shot_ns = 0;

void BM_FindAsset(benchmark::State& state) {
  if (!kScript) return state.SkipWithError("no embedded script");
  std::size_t decoded = 0;
  for (auto _ : state) {
    auto bytes = kTable.find_asset(kScript->path);
    decoded = bytes ? bytes->size() : 0;
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * decoded));
  state.SetLabel(std::string(kScript->path));
}

void BM_OneShotDecode(benchmark::State& state) {
  if (!kScript) return state.SkipWithError("no embedded script");
  const std::size_t size = kTable.find_asset(kScript->path)->size();
  for (auto _ : state) {
    std::vector<std::uint8_t> out(size);
    std::size_t out_size = out.size();
    BrotliDecoderDecompress(kScript->compressed.size(), kScript->compressed.data(), &out_size, out.data());
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

BENCHMARK(BM_FindAsset)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneShotDecode)->Unit(benchmark::kMillisecond);

// Keeps the per-iteration time of each benchmark for the ratio printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      double ns = run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations);
      if (run.run_name.function_name == "BM_FindAsset") g_find_asset_ns = ns;
      if (run.run_name.function_name == "BM_OneShotDecode") g_one_shot_ns = ns;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (g_find_asset_ns > 0 && g_one_shot_ns > 0) {
    std::printf("find_asset / one-shot decode: %.2f\n", g_find_asset_ns / g_one_shot_ns);
  }
  benchmark::Shutdown();
  return 0;
}
