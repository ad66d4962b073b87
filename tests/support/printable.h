// Short printable forms of test parameters, so that test listings stay
// readable and parseable (CTest reads them) when a case holds control,
// non-ASCII or list-syntax bytes: those are written as "<xx>" in hex.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace orvane::testing {

inline std::string printable(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    const bool plain = c >= 0x20 && c < 0x7f && c != '\\' && c != ';' && c != '[' && c != ']';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "<%02x>", c);
      out += escaped;
    }
  }
  return out;
}

}  // namespace orvane::testing
