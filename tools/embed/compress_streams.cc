#include <algorithm>
#include <atomic>
#include <thread>

#include <brotli/encode.h>

#include "table_model.h"

namespace orvane::embed {

namespace {

constexpr int kWindowBits = 22;

bool compress(Stream& stream, int quality) {
  std::size_t size = BrotliEncoderMaxCompressedSize(stream.content.size());
  if (size == 0) return false;
  stream.compressed.resize(size);
  if (!BrotliEncoderCompress(quality, kWindowBits, BROTLI_MODE_GENERIC, stream.content.size(),
                             reinterpret_cast<const std::uint8_t*>(stream.content.data()), &size,
                             stream.compressed.data())) {
    return false;
  }
  stream.compressed.resize(size);
  return true;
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
    for (std::size_t i = next++; i < order.size(); i = next++) {
      if (!compress(model.streams[order[i]], quality)) failed = true;
    }
  };
  unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  for (std::thread& t : pool) t.join();
  if (failed) return make_error("Brotli compression failed");
  return {};
}

}  // namespace orvane::embed
