/*
 * Turns a requested name, or a URL's last path segment, into a file name. It works on UTF-32
 * characters, so every cut falls on a character boundary. sanitize_document_name picks the
 * candidate, drops the dots of an empty extension, maps forbidden characters, trims white space
 * and outer dots, and falls back to "document" when nothing is left. It then cuts by character
 * count and then by UTF-8 bytes, each step keeping the extension where it can.
 * fit_document_name_bytes applies only the byte cut.
 */
#include "documents/document_name.h"

#include <utf8.h>

#include <algorithm>

#include "common/utf8_lossy.h"
#include "documents/document_paths.h"

namespace orvane::documents {
namespace {

std::u32string to_chars(std::string_view utf8_text) { return utf8::utf8to32(replace_invalid_utf8(utf8_text)); }

std::string to_utf8(const std::u32string& chars) { return utf8::utf32to8(chars); }

std::u32string trim_white_space(std::u32string text) {
  auto first = std::find_if_not(text.begin(), text.end(), is_unicode_white_space);
  // base() of the reverse iterator points one past the last non-space character; for all white
  // space, first is end and last is begin, so the check below gives an empty text.
  auto last = std::find_if_not(text.rbegin(), text.rend(), is_unicode_white_space).base();
  if (first >= last) return {};
  return std::u32string(first, last);
}

// "..a.b.." gives "a.b"; a text of dots only gives an empty text.
std::u32string strip_dots(const std::u32string& text) {
  auto first = text.find_first_not_of(U'.');
  if (first == std::u32string::npos) return {};
  auto last = text.find_last_not_of(U'.');
  return text.substr(first, last - first + 1);
}

std::u32string candidate_name(std::optional<std::string_view> requested, const DocumentUrl& url) {
  if (requested) {
    auto trimmed = trim_white_space(to_chars(*requested));
    if (!trimmed.empty()) return trimmed;
  }
  // Reached with a blank or white-space-only request; an empty last segment yields an empty name
  // here, which the caller turns into the fallback.
  auto segment = url_last_path_segment(url);
  if (!segment) return to_chars(DOCUMENT_FALLBACK_NAME);
  return to_chars(*segment);
}

// A name ending in a dot has an empty extension; all of its final dots go.
std::u32string drop_trailing_dots(std::u32string candidate) {
  // Runs before separators are mapped, so path_file_name still splits at '/': "report..." has the
  // extension "" and becomes "report", while "..." becomes empty.
  auto file_name = path_file_name(to_utf8(candidate));
  if (!file_name) return candidate;
  auto extension = file_name_extension(*file_name);
  if (!extension || !extension->empty()) return candidate;
  auto last = candidate.find_last_not_of(U'.');
  candidate.erase(last == std::u32string::npos ? 0 : last + 1);
  return candidate;
}

struct StemAndExtension {
  std::u32string stem;
  std::u32string ext;  // with its dot; empty when there is none
};

// The name holds no separator and no dot at its start here, so its last dot
// splits stem and extension.
StemAndExtension split_extension(const std::u32string& name) {
  auto dot = name.rfind(U'.');
  if (dot == std::u32string::npos || dot == 0) return {name, {}};
  return {name.substr(0, dot), name.substr(dot)};
}

std::u32string cut_to_length(const std::u32string& name) {
  if (name.size() <= MAX_DOCUMENT_NAME_CHARS) return name;
  auto [stem, ext] = split_extension(name);
  // An extension of 160 characters or more keeps one stem character and the whole extension,
  // leaving the byte cut to shorten it; a 200-character stem with ".pdf" keeps 156 stem
  // characters.
  std::size_t keep = ext.size() < MAX_DOCUMENT_NAME_CHARS ? MAX_DOCUMENT_NAME_CHARS - ext.size() : 1;
  return stem.substr(0, keep) + ext;
}

// Bytes one code point takes in UTF-8: U+00E9 needs 2, U+4E2D needs 3.
std::size_t utf8_length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

std::size_t utf8_length(const std::u32string& text) {
  std::size_t bytes = 0;
  for (char32_t c : text) bytes += utf8_length(c);
  return bytes;
}

std::u32string cut_to_bytes(const std::u32string& name) {
  std::size_t bytes = utf8_length(name);
  if (bytes <= MAX_DOCUMENT_NAME_BYTES) return name;
  auto [stem, ext] = split_extension(name);
  // A stem of 100 three-byte characters plus ".pdf" is 304 bytes; 19 characters go, leaving 243 +
  // 4 = 247 bytes.
  while (bytes > MAX_DOCUMENT_NAME_BYTES && stem.size() > 1) {
    bytes -= utf8_length(stem.back());
    stem.pop_back();
  }
  std::u32string cut = stem + ext;
  // Only an extension that alone is too long gets here; it is cut from its end, after the single
  // stem character.
  while (bytes > MAX_DOCUMENT_NAME_BYTES) {
    bytes -= utf8_length(cut.back());
    cut.pop_back();
  }
  return cut;
}

}  // namespace

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

char32_t map_document_name_chars(char32_t c) {
  if (c <= 0x20) return U' ';
  switch (c) {
    case U'"':
    case U'*':
    case U'/':
    case U':':
    case U'<':
    case U'>':
    case U'?':
    case U'\\':
    case U'|': return U'-';
    default: return c;
  }
}

std::string sanitize_document_name(std::optional<std::string_view> requested, const DocumentUrl& url) {
  // "  ..report.pdf.  " is trimmed to "..report.pdf.", loses its final dot, then strip_dots gives
  // "report.pdf"; trimming after the mapping also removes control characters at either end, since
  // they are now spaces.
  std::u32string name = drop_trailing_dots(candidate_name(requested, url));
  std::transform(name.begin(), name.end(), name.begin(), map_document_name_chars);
  name = strip_dots(trim_white_space(std::move(name)));
  if (name.empty()) return std::string(DOCUMENT_FALLBACK_NAME);
  return to_utf8(cut_to_bytes(cut_to_length(name)));
}

std::string fit_document_name_bytes(std::string_view name) {
  // A name within the byte limit in its UTF-8 form needs no conversion.
  if (name.size() <= MAX_DOCUMENT_NAME_BYTES) return std::string(name);
  return to_utf8(cut_to_bytes(to_chars(name)));
}

}  // namespace orvane::documents
