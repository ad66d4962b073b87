/*
 * Brotli-compresses each stream's content into its compressed field on a pool of up to 16 threads.
 * Each thread takes the next unclaimed stream from a shared atomic counter, and the streams are
 * ordered largest first. Every stream gets its own encoder at the given quality with a 22-bit
 * window, and no lock is needed because each thread writes a different stream. A failure is
 * reported once, after all threads have joined.
 */
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include <brotli/encode.h>

#include "table_model.h"

namespace orvane::embed {

namespace {

constexpr int kWindowBits = 22;

// Lets unique_ptr free the encoder on every return path, including early failures.
struct EncoderDeleter {
  void operator()(BrotliEncoderState* state) const { BrotliEncoderDestroyInstance(state); }
};

// The streaming encoder, because the one-shot call writes a 16-bit window
// header for an empty file and may fall back to a 10-bit one; every stream
// must declare the 22-bit window.
bool compress(Stream& stream, int quality) {
  std::unique_ptr<BrotliEncoderState, EncoderDeleter> encoder(BrotliEncoderCreateInstance(nullptr, nullptr, nullptr));
  // The size hint is a 32-bit parameter, so larger contents are capped at UINT32_MAX.
  if (!encoder ||
      !BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_QUALITY, static_cast<std::uint32_t>(quality)) ||
      !BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_LGWIN, kWindowBits) ||
      !BrotliEncoderSetParameter(
          encoder.get(), BROTLI_PARAM_SIZE_HINT,
          static_cast<std::uint32_t>(std::min<std::size_t>(stream.content.size(), UINT32_MAX)))) {
    return false;
  }
  std::size_t available_in = stream.content.size();
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(stream.content.data());
  stream.compressed.clear();
  // Output goes into a 64 KiB buffer that is appended after each call, so output of any length is
  // gathered.
  std::array<std::uint8_t, 1 << 16> buffer;
  // With FINISH the encoder is called until it reports finished, so even empty input yields its
  // closing bytes.
  while (!BrotliEncoderIsFinished(encoder.get())) {
    std::size_t available_out = buffer.size();
    std::uint8_t* next_out = buffer.data();
    if (!BrotliEncoderCompressStream(encoder.get(), BROTLI_OPERATION_FINISH, &available_in, &next_in, &available_out,
                                     &next_out, nullptr)) {
      return false;
    }
    stream.compressed.insert(stream.compressed.end(), buffer.data(), next_out);
  }
  // Input that was left unconsumed also counts as a failure.
  return available_in == 0;
}

}  // namespace

Status compress_streams(TableModel& model, int quality) {
  // Largest first, so one big file does not start last and hold up the build.
  std::vector<std::size_t> order(model.streams.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return model.streams[a].content.size() > model.streams[b].content.size();
  });

  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    // next++ hands each index to exactly one thread; a thread stops once it draws an index past
    // the end.
    for (std::size_t i = next++; i < order.size(); i = next++) {
      // failed is only ever set, so one failure does not stop the other streams from being
      // compressed.
      if (!compress(model.streams[order[i]], quality)) failed = true;
    }
  };
  // hardware_concurrency may return 0, which the clamp raises to one thread.
  unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  for (std::thread& t : pool) t.join();
  if (failed) return make_error("Brotli compression failed");
  return {};
}

}  // namespace orvane::embed
