// The shell's resolver of embedded files: turns a request path into one of the
// files compiled into the executable, with a media type and, for HTML pages
// when a policy is configured, fresh nonces and a composed policy header.
// Stateless; may be called from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/embedded_assets.h"

namespace orvane::shell {

// Placeholders that HTML files may carry as the value of a "nonce" attribute;
// each response replaces them with fresh nonces.
inline constexpr std::string_view STYLE_NONCE_PLACEHOLDER = "__ORVANE_STYLE_NONCE__";
inline constexpr std::string_view SCRIPT_NONCE_PLACEHOLDER = "__ORVANE_SCRIPT_NONCE__";

struct ResolvedEmbeddedFile {
  std::string path;  // the table key that answered, e.g. "/native/setup.html"
  std::vector<std::uint8_t> bytes;
  std::string mime_type;
  // For HTML with a configured policy: that policy plus the nonces of this
  // response and the page's script hashes.
  std::optional<std::string> csp;
};

// `request_path` is percent-decoded and has no leading "/". Answers the first of
// P, P + ".html", P + "/index.html" and "index.html" that the table holds
// (each looked up with "/" in front; one trailing "/" of P is ignored).
// `configured_csp` empty means no policy is configured.
std::optional<ResolvedEmbeddedFile> resolve_embedded_file(const EmbeddedAssets& assets, std::string_view request_path,
                                                          std::string_view configured_csp);

// The media type of a file by its extension (case-insensitive);
// "application/octet-stream" when unknown.
std::string embedded_media_type(std::string_view path);

// The configured policy with `style_nonce` added to "style-src" and
// `script_nonce` plus `script_hashes` added to "script-src". A missing
// directive is created from the sources of "default-src", which it replaces.
std::string compose_csp(std::string_view configured_csp, std::string_view style_nonce, std::string_view script_nonce,
                        const std::vector<std::string_view>& script_hashes);

}  // namespace orvane::shell
