// The running count behind native-update-progress: one value per chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "native_update/native_update_status.h"

namespace orvane::native_update {

class ProgressCounter {
 public:
  // Adds the chunk (saturating) and gives the event's payload: percent is
  // downloaded*100/total (the product saturating, capped at 100), 0 without
  // a total or with a total of 0.
  NativeUpdateProgress add(std::uint64_t chunk_length, std::optional<std::uint64_t> total);

 private:
  std::uint64_t downloaded_ = 0;
};

}  // namespace orvane::native_update
