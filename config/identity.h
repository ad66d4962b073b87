// The compiled-in configuration's fixed texts: identity, version, the
// configured content security policy and the build settings.
#pragma once

#include <array>
#include <string_view>

#include "variant.h"

namespace orvane::config {

inline constexpr std::string_view PRODUCT_NAME = "Orvane";
inline constexpr std::string_view VERSION_TEXT = "1.0.4";
inline constexpr std::string_view AUTHORS = "Orvane";
inline constexpr std::string_view DESCRIPTION = "Orvane business suite";
inline constexpr std::string_view PACKAGE_NAME = "orvane";
// The product web host in reverse-domain order; also the data folder's name.
inline constexpr std::string_view IDENTIFIER = "cloud.orvane";

// Eleven directives joined by "; ".
inline constexpr std::string_view CONFIGURED_CSP =
    "default-src 'self' ipc: http://ipc.localhost; "
    "connect-src 'self' ipc: http://ipc.localhost https://" ORVANE_PRODUCT_HOST " wss://" ORVANE_PRODUCT_HOST
    "; "
    "img-src 'self' asset: http://asset.localhost https://" ORVANE_PRODUCT_HOST
    " data: blob:; "
    "style-src 'self' 'unsafe-inline' https://" ORVANE_FONT_STYLESHEET_HOST
    "; "
    "font-src 'self' https://" ORVANE_FONT_FILE_HOST
    " data:; "
    "script-src 'self' 'unsafe-inline' 'unsafe-eval'; "
    "media-src 'self' data: blob:; "
    "worker-src 'self' blob:; "
    "object-src 'none'; "
    "base-uri 'self'; "
    "form-action 'self' mailto:";

// Build and packaging settings: data for the packaging tools only.
inline constexpr std::string_view DEV_URL = "http://localhost:5173";
inline constexpr std::string_view FRONTEND_DIST = "../web/dist";
inline constexpr std::array<std::string_view, 5> BUNDLE_ICONS = {
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"};

}  // namespace orvane::config
