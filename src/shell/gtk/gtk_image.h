// Images between the shell's RGBA form and gdk-pixbuf.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <vector>

#include "common/result.h"
#include "shell/image.h"

namespace orvane::shell {

// Decodes PNG or JPEG bytes (told apart by their signature; other formats
// are refused) into RGBA, opaque where the image has no alpha channel.
Result<RgbaImage> decode_png_or_jpeg(const std::vector<std::uint8_t>& bytes);

// A new pixbuf holding a copy of the image; the caller owns the reference.
GdkPixbuf* pixbuf_of(const RgbaImage& image);

}  // namespace orvane::shell
