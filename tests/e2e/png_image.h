// Decoding a screenshot to tell a rendered page from a blank one; PNG files for pages to load.
#pragma once

#include <cstdint>
#include <vector>

#include "common/result.h"

namespace orvane::e2e {

struct RgbaImage {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<std::uint8_t> pixels;  // RGBA, row after row
};

Result<RgbaImage> decode_png(const std::vector<std::uint8_t>& png);
Result<std::vector<std::uint8_t>> encode_png(const RgbaImage& image);

// Number of distinct RGBA colours, counting at most `cap` of them.
unsigned distinct_colours(const RgbaImage& image, unsigned cap = 1000);

}  // namespace orvane::e2e
