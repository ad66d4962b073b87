/*
 * Decodes the PNG linked into the executable, found between two linker symbols, into a tightly
 * packed RGBA icon with gdk-pixbuf. The image is scaled to the size the toolkit reports. GObject
 * references sit in unique_ptrs with an unref deleter, so every early return releases them. Loader
 * failures become Error values, and load_default_window_icon turns any failure into a warning and
 * no icon.
 */
#include "default_icon.h"

#include <memory>
#include <string>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "common/log.h"

extern "C" const std::uint8_t orvane_app_icon_png[];
extern "C" const std::uint8_t orvane_app_icon_png_end[];

namespace orvane::config {
namespace {

constexpr const char* LOG_TARGET = "orvane_lib::config";

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using LoaderPtr = std::unique_ptr<GdkPixbufLoader, GObjectUnref>;
using PixbufPtr = std::unique_ptr<GdkPixbuf, GObjectUnref>;

// Takes ownership of the GError: it copies the message, or the fallback when there is no error
// object, and then frees it.
Error take_error(GError* error, const char* fallback) {
  std::string message = error != nullptr ? error->message : fallback;
  g_clear_error(&error);
  return make_error(std::move(message));
}

// A zero or negative side, e.g. the 0 left by a failed toolkit lookup, becomes 32.
int side(int reported) { return reported > 0 ? reported : FALLBACK_ICON_SIZE; }

}  // namespace

std::span<const std::uint8_t> app_icon_png() {
  // The byte count is the distance between the end symbol and the start symbol.
  return {orvane_app_icon_png, static_cast<std::size_t>(orvane_app_icon_png_end - orvane_app_icon_png)};
}

Result<shell::Icon> decode_icon(std::span<const std::uint8_t> image, IconSize size) {
  const int width = side(size.width);
  const int height = side(size.height);

  LoaderPtr loader(gdk_pixbuf_loader_new());
  gdk_pixbuf_loader_set_size(loader.get(), width, height);
  GError* error = nullptr;
  if (!gdk_pixbuf_loader_write(loader.get(), image.data(), image.size(), &error)) {
    // The loader must be closed even after a failed write; its error adds nothing.
    gdk_pixbuf_loader_close(loader.get(), nullptr);
    return take_error(error, "the image could not be read");
  }
  if (!gdk_pixbuf_loader_close(loader.get(), &error)) return take_error(error, "the image could not be read");

  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (decoded == nullptr) return make_error("the image could not be decoded");
  // Always four 8-bit channels; add_alpha copies, so the result is ours either way.
  PixbufPtr rgba(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
  // The pixel copy below assumes exactly four one-byte samples per pixel, so any other layout is
  // rejected.
  if (!rgba || gdk_pixbuf_get_bits_per_sample(rgba.get()) != 8 || gdk_pixbuf_get_n_channels(rgba.get()) != 4) {
    return make_error("the image could not be converted to RGBA");
  }

  shell::Icon icon;
  icon.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(rgba.get()));
  icon.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(rgba.get()));
  // Rows are copied without their padding: for a 32-pixel-wide image row_bytes is 128, while the
  // pixbuf's stride may be larger, so the buffer is copied row by row.
  const std::size_t row_bytes = std::size_t{icon.width} * 4;
  const std::size_t stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(rgba.get()));
  const guint8* pixels = gdk_pixbuf_read_pixels(rgba.get());
  icon.rgba.reserve(row_bytes * icon.height);
  for (std::uint32_t row = 0; row < icon.height; ++row) {
    const guint8* start = pixels + row * stride;
    icon.rgba.insert(icon.rgba.end(), start, start + row_bytes);
  }
  return icon;
}

std::optional<shell::Icon> load_default_window_icon(std::span<const std::uint8_t> image, IconSize size) {
  auto icon = decode_icon(image, size);
  // A failed decode becomes a Warn record under this file's log target.
  if (!icon) {
    ORVANE_WARN(LOG_TARGET, "failed to load the default window icon from the application icon resource: {}",
                icon.error());
    return std::nullopt;
  }
  return std::move(*icon);
}

}  // namespace orvane::config
