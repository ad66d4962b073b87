// Shared pieces of the benchmarks that time work on the largest embedded
// script against a bare Brotli decode of the same stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include "embedded/embedded_asset_table.h"
#include "ratio_printer.h"

namespace orvane::bench {

inline const embedded::EmbeddedAssetTable& table() {
  static const embedded::EmbeddedAssetTable compiled = embedded::compiled_in_table();
  return compiled;
}

// The ".js" entry with the largest stream; null when the table has none.
inline const embedded::EmbeddedFile* largest_script() {
  static const embedded::EmbeddedFile* const largest = [] {
    const embedded::EmbeddedFile* found = nullptr;
    for (const auto& file : table().embedded_files) {
      if (file.path.ends_with(".js") && (!found || file.compressed.size() > found->compressed.size())) found = &file;
    }
    return found;
  }();
  return largest;
}

// One-shot decode of the largest script into a buffer of its known size.
inline void BM_BareBrotliDecode(benchmark::State& state) {
  const embedded::EmbeddedFile* script = largest_script();
  if (!script) return skip_with_error(state, "no embedded script");
  const std::size_t size = table().find_asset(script->path)->size();
  for (auto _ : state) {
    std::vector<std::uint8_t> out(size);
    std::size_t out_size = out.size();
    if (BrotliDecoderDecompress(script->compressed.size(), script->compressed.data(), &out_size, out.data()) !=
        BROTLI_DECODER_RESULT_SUCCESS) {
      skip_with_error(state, "the stream did not decode");
      break;
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// Runs the registered benchmarks and prints the median time of `measured`
// over that of BM_BareBrotliDecode.
inline int run_and_print_ratio(int argc, char** argv, const std::string& measured, const char* label) {
  return run_and_print_ratio(argc, argv, measured, "BM_BareBrotliDecode", std::string(label) + " / bare Brotli decode");
}

}  // namespace orvane::bench
