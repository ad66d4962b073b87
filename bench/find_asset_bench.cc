// find_asset of the largest embedded script (streamed through 4 KiB buffers
// into a growing buffer) against a one-shot decode of the same stream into a
// buffer of the known final size.
#include <string>

#include "embedded_script_bench.h"

namespace {

using namespace orvane::bench;

void BM_FindAsset(benchmark::State& state) {
  const auto* script = largest_script();
  if (!script) return skip_with_error(state, "no embedded script");
  std::size_t decoded = 0;
  for (auto _ : state) {
    auto bytes = table().find_asset(script->path);
    if (!bytes) {
      skip_with_error(state, "find_asset gave nothing");
      break;
    }
    decoded = bytes->size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * decoded));
  state.SetLabel(std::string(script->path));
}

BENCHMARK(BM_FindAsset)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareBrotliDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return run_and_print_ratio(argc, argv, "BM_FindAsset", "find_asset"); }
