// The `orvane` scheme handler. Access rule: every page of the window may load
// any file of the active pack or of the embedded front end; nothing outside
// them is reachable, since request paths that leave their root are refused
// and links inside a pack are never followed.
//
// Keeps no state, may run on any thread, and always answers: a failure is a
// 404 or an empty 500 response.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/http.h"

namespace orvane::assets {

class AssetStore;

// Bytes of the embedded file for a request path without leading "/"
// (resolving "x" to "x.html", "x/index.html" and finally "index.html" as the
// shell's resolver does), or none.
using EmbeddedLookup = std::function<std::optional<std::vector<std::uint8_t>>(std::string_view path)>;

// The request path of a request URI: its path only (no query or fragment),
// percent-decoded once with invalid UTF-8 replaced by U+FFFD, leading "/"
// removed; "index.html" when nothing is left.
std::string asset_request_path(std::string_view uri);

// Serves `request_path` from `pack_dir` when it is set, otherwise from the
// embedded files. A file missing from the pack is never taken from the
// embedded files.
shell::HttpResponse serve_asset_path(const std::optional<std::filesystem::path>& pack_dir,
                                     const EmbeddedLookup& embedded, const std::string& request_path);

// The handler: the pack of the active record of `store` when one is active
// and its folder usable, else the embedded files. `store` is null while no
// store is registered. Method, headers and body of the request are ignored.
shell::HttpResponse serve_asset_request(const AssetStore* store, const EmbeddedLookup& embedded,
                                        const shell::HttpRequest& request);

}  // namespace orvane::assets
