// Images that pages hand to menus and tray icons: straight RGBA, 8 bits per
// channel, rows top to bottom without padding.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "shell/resource_table.h"

namespace orvane::shell {

// Largest image the shell makes or decodes, in pixels (4096 by 4096, 64 MiB as RGBA).
inline constexpr std::uint64_t MAX_IMAGE_PIXELS = 4096ull * 4096ull;
// Largest `rgba` answer, in bytes of pixel data (1024 by 1024 pixels). The
// answer is a JSON array of numbers, some four times as long as text, which
// the UI thread hands to the page's engine in one piece and the engine then
// holds as an array.
inline constexpr std::uint64_t MAX_RGBA_ANSWER_BYTES = 4ull * 1024 * 1024;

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

// Turns PNG or JPEG bytes into an image. Runs on background threads.
using ImageDecoder = std::function<Result<RgbaImage>(const std::vector<std::uint8_t>&)>;

// Checks that the size is within bounds and `rgba` holds exactly its bytes.
Result<RgbaImage> rgba_image(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);

// Succeeds when the size is at least 1 by 1 and at most MAX_IMAGE_PIXELS.
Status check_image_size(std::uint64_t width, std::uint64_t height);

// The image's pixel data as the JSON array of the `rgba` answer, or an error
// when it holds more than MAX_RGBA_ANSWER_BYTES.
Result<std::string> rgba_answer(const RgbaImage& image);

}  // namespace orvane::shell
