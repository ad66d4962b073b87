#include "shell/message_repair.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "common/utf8_lossy.h"

namespace orvane::shell {
namespace {

// The code unit of a "\uXXXX" escape that starts at `at`.
std::optional<unsigned> escaped_unit(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    unit = unit * 16 + digit;
  }
  return unit;
}

bool is_high_surrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::string replace_unreadable_characters(std::string_view json_text) {
  const std::string text = replace_invalid_utf8(json_text);
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    // In JSON text every backslash starts an escape, inside a string.
    if (text[i] != '\\') {
      out += text[i++];
      continue;
    }
    const std::optional<unsigned> unit = escaped_unit(text, i);
    if (!unit) {
      out.append(text, i, std::min<std::size_t>(2, text.size() - i));
      i += 2;
      continue;
    }
    if (is_high_surrogate(*unit)) {
      const std::optional<unsigned> next = escaped_unit(text, i + 6);
      if (next && is_low_surrogate(*next)) {
        out.append(text, i, 12);
        i += 12;
        continue;
      }
    }
    if (is_high_surrogate(*unit) || is_low_surrogate(*unit)) {
      out += "\\ufffd";
    } else {
      out.append(text, i, 6);
    }
    i += 6;
  }
  return out;
}

}  // namespace orvane::shell
