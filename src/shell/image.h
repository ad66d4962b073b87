// Images that pages hand to menus and tray icons: straight RGBA, 8 bits per
// channel, rows top to bottom without padding.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "shell/resource_table.h"

namespace orvane::shell {

// Largest image the shell takes, in pixels (8192 by 8192, 256 MiB as RGBA).
inline constexpr std::uint64_t MAX_IMAGE_PIXELS = 8192ull * 8192ull;

struct RgbaImage {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

class Image : public Resource {
 public:
  static constexpr std::string_view KIND = "image";
  explicit Image(RgbaImage pixels) : pixels_(std::move(pixels)) {}
  std::string_view kind_name() const override { return KIND; }
  const RgbaImage& pixels() const { return pixels_; }

 private:
  RgbaImage pixels_;
};

// Checks that the size is within bounds and `rgba` holds exactly its bytes.
Result<RgbaImage> rgba_image(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);

// Succeeds when the size is at least 1 by 1 and at most MAX_IMAGE_PIXELS.
Status check_image_size(std::uint64_t width, std::uint64_t height);

}  // namespace orvane::shell
