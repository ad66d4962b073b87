// Turning a requested name, or a URL's last path segment, into a safe,
// non-empty file name without separators.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "documents/document_paths.h"
#include "documents/document_url.h"

namespace orvane::documents {

// Longer sanitised names are cut; lengths count characters, not bytes.
inline constexpr std::size_t MAX_DOCUMENT_NAME_CHARS = 160;

// Room kept for the longest suffix the free-name search adds: " (9999)", or
// "-" and a process identifier of up to seven digits.
inline constexpr std::size_t NAME_SUFFIX_RESERVE_BYTES = 8;
inline constexpr std::size_t MAX_DOCUMENT_NAME_BYTES = MAX_FILE_NAME_BYTES - NAME_SUFFIX_RESERVE_BYTES;

// Unicode white space: U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
bool is_unicode_white_space(char32_t c);

// U+0000 to U+0020 become a space; characters that no file name may
// hold ("*/:<>?\| and the quotation mark) become '-'; the rest stay.
char32_t map_document_name_chars(char32_t c);

// `requested` when it holds more than white space, else the last segment of
// `url`'s path ("document" for a URL without a hierarchical path), made safe
// and cut to MAX_DOCUMENT_NAME_CHARS while keeping the extension, then to
// MAX_DOCUMENT_NAME_BYTES by fit_document_name_bytes.
std::string sanitize_document_name(std::optional<std::string_view> requested, const DocumentUrl& url);

// `name` (valid UTF-8) cut at character boundaries to MAX_DOCUMENT_NAME_BYTES:
// its stem is cut from the end first, down to one character, and its
// extension only when that is not enough. A name that fits comes back as it is.
std::string fit_document_name_bytes(std::string_view name);

}  // namespace orvane::documents
