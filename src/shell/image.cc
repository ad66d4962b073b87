#include "shell/image.h"

#include <string>

namespace orvane::shell {

Status check_image_size(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0) {
    return make_error("an image needs a width and a height of at least 1 pixel, not " + std::to_string(width) + " by " +
                      std::to_string(height));
  }
  // Both are below 2^32, so the product cannot overflow.
  if (width * height > MAX_IMAGE_PIXELS) {
    return make_error("the image is too large: " + std::to_string(width) + " by " + std::to_string(height) +
                      " pixels, at most " + std::to_string(MAX_IMAGE_PIXELS) + " pixels are taken");
  }
  return {};
}

Result<RgbaImage> rgba_image(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
  if (auto size = check_image_size(width, height); !size) return Error{size.error()};
  const std::uint64_t needed = std::uint64_t{width} * height * 4;
  if (rgba.size() != needed) {
    return make_error("the RGBA data holds " + std::to_string(rgba.size()) + " bytes, but a " + std::to_string(width) +
                      " by " + std::to_string(height) + " image needs " + std::to_string(needed));
  }
  return RgbaImage{std::move(rgba), width, height};
}

}  // namespace orvane::shell
