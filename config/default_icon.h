// The default window icon: the PNG image embedded in the executable, decoded
// to RGBA at the system's icon size when the application context is built.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "common/result.h"
#include "shell/app_context.h"

namespace orvane::config {

inline constexpr int FALLBACK_ICON_SIZE = 32;

struct IconSize {
  int width = 0;
  int height = 0;
};

// The icon size that the toolkit reports; the values may be non-positive.
IconSize reported_icon_size();

// The embedded PNG image.
std::span<const std::uint8_t> app_icon_png();

// Decodes `image` scaled to `size`; each non-positive side becomes FALLBACK_ICON_SIZE.
Result<shell::Icon> decode_icon(std::span<const std::uint8_t> image, IconSize size);

// As decode_icon, but a failure gives no icon and a Warn record.
std::optional<shell::Icon> load_default_window_icon(std::span<const std::uint8_t> image, IconSize size);

}  // namespace orvane::config
