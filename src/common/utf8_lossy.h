// Reading bytes as UTF-8 text, replacing what is not UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvane {

// `bytes` with one U+FFFD for each maximal ill-formed subsequence, the usual
// practice (Unicode, WHATWG Encoding): "\xED\xA0\x80" gives three, "\xE2\x82"
// one. utfcpp's replace_invalid folds a whole bad sequence with its trailing
// bytes into one, so it is not used for this.
inline std::string replace_invalid_utf8(std::string_view bytes) {
  static constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    // The sequence length the lead byte announces (0: not a lead byte) and
    // the range of the second byte, which excludes overlong forms,
    // surrogates and values above U+10FFFF.
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    std::size_t end = i + 1;
    while (end < i + length && end < bytes.size()) {
      const auto next = static_cast<unsigned char>(bytes[end]);
      const bool second = end == i + 1;
      if (next < (second ? low : 0x80) || next > (second ? high : 0xBF)) break;
      ++end;
    }
    if (length != 0 && end == i + length) {
      out.append(bytes.substr(i, length));
    } else {
      out.append(REPLACEMENT);
    }
    i = end;
  }
  return out;
}

}  // namespace orvane
