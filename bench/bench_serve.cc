// The largest embedded script served through the scheme handler (lookup by the
// shell's resolver, decode, typing and headers) against a bare Brotli decode of
// the same stream into a buffer of the known size. Prints the ratio.
#include <brotli/decode.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "assets/serve_asset_request.h"
#include "embedded/embedded_asset_table.h"
#include "shell/embedded_resolver.h"

namespace {

using orvane::embedded::EmbeddedFile;

const orvane::embedded::EmbeddedAssetTable kTable = orvane::embedded::compiled_in_table();

const EmbeddedFile* find_largest_script() {
  const EmbeddedFile* largest = nullptr;
  for (const EmbeddedFile& file : kTable.embedded_files) {
    bool bigger = largest == nullptr || file.compressed.size() > largest->compressed.size();
    if (file.path.ends_with(".js") && bigger) largest = &file;
  }
  return largest;
}

const EmbeddedFile* const kLargestScript = find_largest_script();

const orvane::assets::EmbeddedLookup kLookup =
    [](std::string_view path) -> std::optional<std::vector<std::uint8_t>> {
  auto file = orvane::shell::resolve_embedded_file(kTable, path, "");
  if (!file) return std::nullopt;
  return std::move(file->bytes);
};

// Mean time per iteration of each benchmark, by name.
std::map<std::string, double> g_mean_ns;

void BM_ServeAssetRequest(benchmark::State& state) {
  if (kLargestScript == nullptr) return state.SkipWithError("no embedded script");
  orvane::shell::HttpRequest request{"GET", "orvane://localhost" + std::string(kLargestScript->path), {}, {}};
  std::size_t served = 0;
  for (auto _ : state) {
    auto response = orvane::assets::serve_asset_request(nullptr, kLookup, request);
    served = response.body.size();
    benchmark::DoNotOptimize(response);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * served));
  state.SetLabel(std::string(kLargestScript->path));
}

void BM_BareBrotliDecode(benchmark::State& state) {
  if (kLargestScript == nullptr) return state.SkipWithError("no embedded script");
  const std::size_t size = kTable.find_asset(kLargestScript->path)->size();
  for (auto _ : state) {
    std::vector<std::uint8_t> out(size);
    std::size_t out_size = out.size();
    BrotliDecoderDecompress(kLargestScript->compressed.size(), kLargestScript->compressed.data(), &out_size,
                            out.data());
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

BENCHMARK(BM_ServeAssetRequest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareBrotliDecode)->Unit(benchmark::kMicrosecond);

class MeanTimeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        g_mean_ns[run.run_name.function_name] = run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MeanTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double served = g_mean_ns["BM_ServeAssetRequest"];
  double decoded = g_mean_ns["BM_BareBrotliDecode"];
  if (served > 0 && decoded > 0) std::printf("serve_asset_request / bare Brotli decode: %.2f\n", served / decoded);
  benchmark::Shutdown();
  return 0;
}
