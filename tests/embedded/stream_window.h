// The sliding-window size that a Brotli stream declares in its first bits.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace orvane::embedded::testing {

// WBITS of the stream header; none for an empty stream or a large-window one.
inline std::optional<int> declared_window_bits(std::span<const std::uint8_t> stream) {
  if (stream.empty()) return std::nullopt;
  const std::uint8_t first = stream[0];
  if ((first & 1) == 0) return 16;
  if (int n = (first >> 1) & 7; n != 0) return 17 + n;
  const int m = (first >> 4) & 7;
  if (m == 1) return std::nullopt;  // large-window extension
  return m == 0 ? 17 : 8 + m;
}

}  // namespace orvane::embedded::testing
