// The largest embedded script served through the scheme handler (lookup by the
// shell's resolver, decode, typing and headers) against a bare Brotli decode of
// the same stream into a buffer of the known size.
#include <optional>
#include <string>
#include <vector>

#include "assets/serve_asset_request.h"
#include "embedded_script_bench.h"
#include "shell/embedded_resolver.h"

namespace {

using namespace orvane::bench;

void BM_ServeAssetRequest(benchmark::State& state) {
  const auto* script = largest_script();
  if (!script) return skip_with_error(state, "no embedded script");
  const orvane::assets::EmbeddedLookup lookup = [](std::string_view path) -> std::optional<std::vector<std::uint8_t>> {
    auto file = orvane::shell::resolve_embedded_file(table(), path, "");
    if (!file) return std::nullopt;
    return std::move(file->bytes);
  };
  orvane::shell::HttpRequest request{"GET", "orvane://localhost" + std::string(script->path), {}, {}};
  std::size_t served = 0;
  for (auto _ : state) {
    auto response = orvane::assets::serve_asset_request(nullptr, lookup, request);
    if (response.status != 200) {
      skip_with_error(state, "status " + std::to_string(response.status));
      break;
    }
    served = response.body.size();
    benchmark::DoNotOptimize(response);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * served));
  state.SetLabel(std::string(script->path));
}

BENCHMARK(BM_ServeAssetRequest)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BareBrotliDecode)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return run_and_print_ratio(argc, argv, "BM_ServeAssetRequest", "serve_asset_request");
}
