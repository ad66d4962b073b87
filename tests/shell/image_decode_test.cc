/*
 * Tests decode_png_or_jpeg on bytes encoded by gdk-pixbuf. For PNG the exact RGBA bytes must come
 * back, alpha included. For JPEG the result must be opaque RGBA close to the source colour.
 * Anything else, including empty, cut and oversized input, must be refused with an error that
 * begins with a fixed prefix.
 */
#include "shell/gtk/gtk_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::shell {
namespace {

// Takes over the caller's pixbuf reference and drops it once the pixbuf is encoded, so callers
// pass a new pixbuf inline. The returned vector owns a copy of the bytes.
std::vector<std::uint8_t> encoded(GdkPixbuf* pixbuf, const char* format) {
  gchar* buffer = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, format, nullptr, nullptr));
  g_object_unref(pixbuf);
  std::vector<std::uint8_t> bytes(buffer, buffer + size);
  g_free(buffer);
  return bytes;
}

// A 2 by 2 image whose second pixel has alpha 128 and whose third has alpha 0. The PNG round trip
// must keep the colour behind zero alpha too.
const RgbaImage TWO_BY_TWO{{255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 255, 255, 255, 255}, 2, 2};

TEST(ImageDecode, PngKeepsEveryPixelAndItsAlpha) {
  auto decoded = decode_png_or_jpeg(encoded(pixbuf_of(TWO_BY_TWO), "png"));
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded->width, 2u);
  EXPECT_EQ(decoded->height, 2u);
  EXPECT_EQ(decoded->rgba, TWO_BY_TWO.rgba);
}

TEST(ImageDecode, JpegBecomesOpaqueRgba) {
  // A 16 by 8 pixbuf with no alpha channel, filled grey. Because JPEG loses detail, red is only
  // required to be within 3 of 128.
  GdkPixbuf* grey = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 16, 8);
  gdk_pixbuf_fill(grey, 0x808080ff);
  auto decoded = decode_png_or_jpeg(encoded(grey, "jpeg"));
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded->width, 16u);
  EXPECT_EQ(decoded->height, 8u);
  ASSERT_EQ(decoded->rgba.size(), 16u * 8 * 4);
  EXPECT_EQ(decoded->rgba[3], 255);
  EXPECT_NEAR(decoded->rgba[0], 128, 3);
}

TEST(ImageDecode, RefusesOtherFormatsBrokenDataAndHugeSizes) {
  auto png = encoded(pixbuf_of(TWO_BY_TWO), "png");
  // The first 40 bytes of a valid PNG, which end partway through the data.
  std::vector<std::uint8_t> cut(png.begin(), png.begin() + 40);
  // A PNG header that declares 100000 by 100000 pixels (its CRC left wrong:
  // the size is seen before the checksum is).
  std::vector<std::uint8_t> huge(png.begin(), png.begin() + 33);
  for (int offset : {16, 20}) {
    huge[offset] = 0x00;
    huge[offset + 1] = 0x01;
    huge[offset + 2] = 0x86;
    huge[offset + 3] = 0xa0;
  }
  const std::pair<std::vector<std::uint8_t>, std::string> cases[] = {
      {{'G', 'I', 'F', '8', '9', 'a'}, "could not decode the image: it is neither a PNG nor a JPEG image"},
      {{}, "could not decode the image: it is neither a PNG nor a JPEG image"},
      {cut, "could not decode the image: "},
      {huge, "could not decode the image: "},
  };
  for (const auto& [bytes, error] : cases) {
    auto decoded = decode_png_or_jpeg(bytes);
    ASSERT_FALSE(decoded.ok()) << error;
    // The error only has to begin with the expected text. For the cut and huge cases only the
    // "could not decode the image: " prefix is fixed.
    EXPECT_EQ(decoded.error().rfind(error, 0), 0u) << decoded.error();
  }
}

}  // namespace
}  // namespace orvane::shell
