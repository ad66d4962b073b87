/*
 * Keeps a saturating running total of downloaded bytes and turns each chunk into a progress
 * payload.
 */
#include "native_update/progress_counter.h"

#include <algorithm>
#include <limits>

namespace orvane::native_update {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return b > kMax - a ? kMax : a + b; }
std::uint64_t saturating_times_100(std::uint64_t a) { return a > kMax / 100 ? kMax : a * 100; }

}  // namespace

NativeUpdateProgress ProgressCounter::add(std::uint64_t chunk_length, std::optional<std::uint64_t> total) {
  downloaded_ = saturating_add(downloaded_, chunk_length);
  NativeUpdateProgress progress{downloaded_, total, 0};
  if (total && *total != 0) {
    // With 50 bytes of 200, 5000 / 200 gives 25. Saturating the product and capping the result
    // keep percent between 0 and 100.
    progress.percent =
        static_cast<std::uint8_t>(std::min<std::uint64_t>(saturating_times_100(downloaded_) / *total, 100));
  }
  return progress;
}

}  // namespace orvane::native_update
