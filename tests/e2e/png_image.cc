/*
 * Converts between PNG bytes and an 8-bit RGBA pixel buffer through libpng's simplified png_image
 * API, and counts the distinct colours of such a buffer up to a cap.
 */
#include "e2e/png_image.h"

#include <png.h>

#include <cstring>
#include <unordered_set>

namespace orvane::e2e {

Result<RgbaImage> decode_png(const std::vector<std::uint8_t>& png) {
  png_image image;
  // The png_image struct must be zeroed and given its version before any png_image call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
    return make_error(std::string("could not read the PNG: ") + image.message);
  // Set after begin_read so libpng converts any source format to 4 bytes per pixel, which
  // PNG_IMAGE_SIZE then sizes as width × height × 4.
  image.format = PNG_FORMAT_RGBA;
  RgbaImage decoded;
  decoded.width = image.width;
  decoded.height = image.height;
  decoded.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, decoded.pixels.data(), 0, nullptr)) {
    std::string message = image.message;
    png_image_free(&image);
    return make_error("could not decode the PNG: " + message);
  }
  return decoded;
}

Result<std::vector<std::uint8_t>> encode_png(const RgbaImage& image) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // The first call, with a null buffer, only measures the encoded size into `size`; the second
  // writes into a buffer of that size.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr))
    return make_error(std::string("could not write the PNG: ") + png.message);
  std::vector<std::uint8_t> bytes(size);
  if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.pixels.data(), 0, nullptr))
    return make_error(std::string("could not write the PNG: ") + png.message);
  // Trimmed to the size that the second write reports.
  bytes.resize(size);
  return bytes;
}

unsigned distinct_colours(const RgbaImage& image, unsigned cap) {
  std::unordered_set<std::uint32_t> colours;
  // Each pixel's four bytes form one 32-bit key, and the loop stops once `cap` colours are seen,
  // so an image with 5000 colours and cap 1000 gives 1000; a trailing partial pixel is skipped.
  for (size_t i = 0; i + 3 < image.pixels.size() && colours.size() < cap; i += 4) {
    std::uint32_t colour;
    std::memcpy(&colour, &image.pixels[i], 4);
    colours.insert(colour);
  }
  return static_cast<unsigned>(colours.size());
}

}  // namespace orvane::e2e
