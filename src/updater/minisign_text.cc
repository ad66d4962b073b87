#include "updater/minisign_text.h"

#include <sodium.h>

#include <algorithm>

namespace orvane::updater {
namespace {

bool is_base64_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
}

}  // namespace

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  // libsodium 1.0.18 reads every byte from 0x80 up as '/': only the alphabet
  // itself is handed to it.
  if (!std::all_of(text.begin(), text.end(), is_base64_char)) return std::nullopt;
  // libsodium needs no initialisation for its codec; the output is at most 3/4 of the input.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// Splits off one line ending in "\n" (a "\r" before it is dropped); the last
// line may lack its newline.
std::string_view take_line(std::string_view& text) {
  std::size_t newline = text.find('\n');
  std::string_view line = text.substr(0, newline);
  text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace orvane::updater
