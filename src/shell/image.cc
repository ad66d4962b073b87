/*
 * Checks image dimensions and RGBA buffers, and turns an image's pixels into text. rgba_image
 * checks the size with check_image_size, then requires exactly four bytes per pixel; rgba_answer
 * writes the bytes as a bracketed, comma-separated list of decimals, with a cap on input size.
 */
#include "shell/image.h"

#include <string>

namespace orvane::shell {

// Zero sizes are rejected first, so the size limit is only checked on real images.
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
  // Widened to 64 bits before multiplying: 3 by 2 needs 24 bytes, and 65536 by 65536 by 4 does not
  // wrap.
  const std::uint64_t needed = std::uint64_t{width} * height * 4;
  // The size must match exactly; extra bytes are rejected as well.
  if (rgba.size() != needed) {
    return make_error("the RGBA data holds " + std::to_string(rgba.size()) + " bytes, but a " + std::to_string(width) +
                      " by " + std::to_string(height) + " image needs " + std::to_string(needed));
  }
  return RgbaImage{std::move(rgba), width, height};
}

Result<std::string> rgba_answer(const RgbaImage& image) {
  if (image.rgba.size() > MAX_RGBA_ANSWER_BYTES) {
    return make_error("the image's pixels are too large to answer: " + std::to_string(image.width) + " by " +
                      std::to_string(image.height) + " pixels hold " + std::to_string(image.rgba.size()) +
                      " bytes, at most " + std::to_string(MAX_RGBA_ANSWER_BYTES) + " bytes are answered");
  }
  std::string text;
  // Each byte takes at most three digits and a comma, plus two brackets: [255,0,7].
  text.reserve(image.rgba.size() * 4 + 2);
  text += '[';
  for (std::size_t i = 0; i < image.rgba.size(); ++i) {
    if (i > 0) text += ',';
    const unsigned value = image.rgba[i];
    // Digits are written without leading zeros: 7 gives "7", 42 gives "42", and 205 gives "2",
    // then 20 % 10 = "0", then "5".
    if (value >= 100) text += static_cast<char>('0' + value / 100);
    if (value >= 10) text += static_cast<char>('0' + value / 10 % 10);
    text += static_cast<char>('0' + value % 10);
  }
  text += ']';
  return text;
}

}  // namespace orvane::shell
