// Responses of the `orvane` scheme: typed 200 responses with the cache and
// security headers, the plain 404, and the pack-file lookup behind them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/http.h"

namespace orvane::assets {

// Compiled-in host names of the policy: the product web host and the public
// web-font hosts (style sheets, font files).
#define ORVANE_ASSET_PRODUCT_HOST "orvane.cloud"
#define ORVANE_ASSET_FONT_STYLESHEET_HOST "fonts.googleapis.com"
#define ORVANE_ASSET_FONT_FILE_HOST "fonts.gstatic.com"

// The content security policy sent with every HTML response of the scheme.
inline constexpr std::string_view ASSET_CSP =
    "default-src 'self' ipc: http://ipc.localhost; "
    "connect-src 'self' ipc: http://ipc.localhost https://" ORVANE_ASSET_PRODUCT_HOST
    " wss://" ORVANE_ASSET_PRODUCT_HOST
    " ws://localhost:5173 http://localhost:5173; "
    "img-src 'self' asset: http://asset.localhost https://" ORVANE_ASSET_PRODUCT_HOST
    " data: blob:; "
    "style-src 'self' 'unsafe-inline' https://" ORVANE_ASSET_FONT_STYLESHEET_HOST
    "; "
    "font-src 'self' https://" ORVANE_ASSET_FONT_FILE_HOST
    " data:; "
    "script-src 'self' 'unsafe-inline' 'unsafe-eval'; "
    "media-src 'self' data: blob:; "
    "worker-src 'self' blob:;";

#undef ORVANE_ASSET_PRODUCT_HOST
#undef ORVANE_ASSET_FONT_STYLESHEET_HOST
#undef ORVANE_ASSET_FONT_FILE_HOST

// Content-hashed files under "assets/" may be kept for a year.
inline constexpr std::string_view IMMUTABLE_CACHE_POLICY = "public, max-age=31536000, immutable";
inline constexpr std::string_view REVALIDATE_CACHE_POLICY = "no-cache, must-revalidate";

// Extension of the last component of `path` ("/" and "\" separate, trailing
// separators are ignored): the text after its last dot, when that dot is not
// the component's first character.
std::optional<std::string_view> request_path_extension(std::string_view path);

// The regular file `relative_path` names inside `pack_dir`, or none: a path
// that sanitize_relative_path refuses, a symbolic link anywhere below
// `pack_dir`, a folder and a missing entry all give none.
std::optional<std::filesystem::path> resolve_asset_file(const std::filesystem::path& pack_dir,
                                                        std::string_view relative_path);

// Reads the whole file that resolve_asset_file chose, again refusing links.
std::optional<std::vector<std::uint8_t>> read_asset_file(const std::filesystem::path& pack_dir,
                                                         std::string_view relative_path);

// 200 with Content-Type (by the extension of `path`; "text/html" without
// one), Content-Length, Cache-Control, X-Content-Type-Options and, on
// "text/html" only, Content-Security-Policy, in that order.
shell::HttpResponse asset_response(std::vector<std::uint8_t> body, std::string_view path);

// 404 "Not found" with only a plain-text Content-Type.
shell::HttpResponse not_found_response();

// A response with `headers` in order, or the empty 500 when a header name or
// value could not be sent (control characters, an empty or non-token name).
shell::HttpResponse build_response(std::uint16_t status, std::vector<shell::Header> headers,
                                   std::vector<std::uint8_t> body);

}  // namespace orvane::assets
