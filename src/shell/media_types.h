// Media types by file extension, from a compiled-in table of common types.
#pragma once

#include <optional>
#include <string_view>

namespace orvane::shell {

inline constexpr std::string_view FALLBACK_MEDIA_TYPE = "application/octet-stream";

// The first media type registered for `extension` (without its dot, any
// letter case), as a bare type/subtype; none when the table has none.
std::optional<std::string_view> lookup_media_type(std::string_view extension);

// lookup_media_type, or "application/octet-stream".
std::string_view media_type_or_fallback(std::string_view extension);

}  // namespace orvane::shell
