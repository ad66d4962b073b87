#include <array>
#include <memory>

#include <brotli/decode.h>

#include "embedded/embedded_asset_table.h"

namespace orvane::embedded {

namespace {

constexpr std::size_t kChunk = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_brotli_stream(std::span<const std::uint8_t> stream) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  std::vector<std::uint8_t> out;
  out.reserve(stream.size());
  std::array<std::uint8_t, kChunk> buffer;
  std::size_t consumed = 0;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;

  // The input is handed over in chunks of at most 4,096 bytes, and output is
  // drained through a 4,096-byte buffer into the growing result.
  while (true) {
    std::size_t chunk = std::min(kChunk, stream.size() - consumed);
    const std::uint8_t* next_in = stream.data() + consumed;
    std::size_t available_in = chunk;
    do {
      std::uint8_t* next_out = buffer.data();
      std::size_t available_out = buffer.size();
      result =
          BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
      out.insert(out.end(), buffer.data(), next_out);
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    consumed += chunk - available_in;

    if (result == BROTLI_DECODER_RESULT_ERROR) return std::nullopt;
    if (result == BROTLI_DECODER_RESULT_SUCCESS) break;
    if (consumed == stream.size()) return std::nullopt;  // the stream ended early
  }
  if (consumed != stream.size()) return std::nullopt;  // stray bytes after the stream
  return out;
}

}  // namespace orvane::embedded
