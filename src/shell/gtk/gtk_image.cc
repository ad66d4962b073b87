/*
 * Converts images between the shell's tightly packed RGBA form and gdk-pixbuf. The decoder picks a
 * PNG or JPEG loader from the leading signature bytes and feeds it the whole buffer at once. A
 * "size-prepared" handler can stop the loader before pixels are allocated, marking a flag on the
 * decoder's stack. After decoding, the rows are copied out without their padding. The runtime
 * hands out the decoder as its image decoder.
 */
#include "shell/gtk/gtk_image.h"

#include <cstring>
#include <string>

#include "shell/gtk/gtk_runtime.h"

namespace orvane::shell {

namespace {

const char* format_of(const std::vector<std::uint8_t>& bytes) {
  static const std::uint8_t PNG[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  static const std::uint8_t JPEG[] = {0xff, 0xd8, 0xff};
  // A buffer shorter than a signature never matches it, so two bytes 0xff 0xd8 give nullptr, not
  // "jpeg".
  if (bytes.size() >= sizeof PNG && std::memcmp(bytes.data(), PNG, sizeof PNG) == 0) return "png";
  if (bytes.size() >= sizeof JPEG && std::memcmp(bytes.data(), JPEG, sizeof JPEG) == 0) return "jpeg";
  return nullptr;
}

// Refuses an oversized image before its pixels are allocated.
void on_size_prepared(GdkPixbufLoader* loader, gint width, gint height, gpointer refused) {
  // Non-positive dimensions are refused as well as those check_image_size rejects.
  if (width > 0 && height > 0 && check_image_size(width, height)) return;
  *static_cast<bool*>(refused) = true;
  // A size of 0 by 0 makes the loader stop without decoding.
  gdk_pixbuf_loader_set_size(loader, 0, 0);
}

}  // namespace

Result<RgbaImage> decode_png_or_jpeg(const std::vector<std::uint8_t>& bytes) {
  const char* format = format_of(bytes);
  if (!format) return make_error("could not decode the image: it is neither a PNG nor a JPEG image");
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(format, &error);
  if (!loader) {
    std::string message = error ? error->message : "no loader";
    g_clear_error(&error);
    return make_error("could not decode the image: " + message);
  }
  bool refused = false;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(on_size_prepared), &refused);
  bool written = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error);
  // The error is passed only when the write succeeded, so an error already set by the write is not
  // overwritten.
  bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  Result<RgbaImage> out = make_error("could not decode the image");
  // A refused image also makes the loader fail; checking the flag first reports the size and not
  // the failure.
  if (refused) {
    out = make_error("could not decode the image: it is larger than " + std::to_string(MAX_IMAGE_PIXELS) + " pixels");
  } else if (!written || !closed || !pixbuf) {
    out = make_error("could not decode the image: " + std::string(error ? error->message : "the data ended early"));
  } else {
    // Both branches hold one reference of their own, dropped once below; add_alpha makes an opaque
    // four-channel copy.
    GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(pixbuf) ? GDK_PIXBUF(g_object_ref(pixbuf))
                                                       : gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
    const int w = gdk_pixbuf_get_width(rgba), h = gdk_pixbuf_get_height(rgba);
    const int stride = gdk_pixbuf_get_rowstride(rgba);
    const guchar* pixels = gdk_pixbuf_read_pixels(rgba);
    RgbaImage image{{}, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
    image.rgba.reserve(static_cast<std::size_t>(w) * h * 4);
    for (int row = 0; row < h; ++row) {
      // The rowstride may exceed w * 4; only w * 4 bytes of each row are kept, so a 3-pixel row
      // gives 12 bytes.
      const guchar* start = pixels + static_cast<std::size_t>(row) * stride;
      image.rgba.insert(image.rgba.end(), start, start + static_cast<std::size_t>(w) * 4);
    }
    g_object_unref(rgba);
    out = std::move(image);
  }
  g_clear_error(&error);
  g_object_unref(loader);
  return out;
}

GdkPixbuf* pixbuf_of(const RgbaImage& image) {
  // g_bytes_new copies the pixels, and the pixbuf keeps its own reference to them after the unref
  // below.
  GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                                static_cast<int>(image.height), static_cast<int>(image.width) * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

ImageDecoder GtkRuntime::image_decoder_impl() const { return decode_png_or_jpeg; }

}  // namespace orvane::shell
