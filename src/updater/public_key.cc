/*
 * Reads a minisign public key in two layers: decode_public_key base64-decodes the configured value
 * into the file's text, and parse_public_key_file splits that text into the comment line and the
 * key line and checks the key line's decoded layout. key_id_hex renders the id for display.
 */
#include "updater/public_key.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include <sodium.h>

#include "updater/minisign_text.h"

namespace orvane::updater {
namespace {

constexpr std::string_view COMMENT_PREFIX = "untrusted comment: ";
constexpr std::string_view ALGORITHM_ED25519 = "Ed";
// Decoded key line layout: two algorithm bytes, then the eight-byte key id at offset 2, then the
// 32-byte key at offset 10.
constexpr std::size_t KEY_LINE_BYTES = 2 + 8 + 32;

}  // namespace

std::string key_id_hex(const std::array<std::uint8_t, 8>& key_id) {
  std::string hex;
  // Bytes are read from last to first, so the id's final byte gives the first two hex digits.
  for (auto it = key_id.rbegin(); it != key_id.rend(); ++it) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", *it);
    hex += digits;
  }
  return hex;
}

Result<MinisignPublicKey> parse_public_key_file(std::string_view file_text) {
  std::string_view rest = file_text;
  std::string_view comment = take_line(rest);
  std::string_view key_line = take_line(rest);
  // take_line consumes one newline per line, so a single newline after the key line leaves nothing
  // here, while a blank third line or any further text is rejected.
  if (!rest.empty()) return make_error("invalid public key: unexpected text after the key line");
  if (!comment.starts_with(COMMENT_PREFIX)) {
    return make_error("invalid public key: the first line is not an untrusted comment");
  }

  if (key_line.empty()) return make_error("invalid public key: the key line is missing");
  auto decoded = base64_decode(key_line);
  if (!decoded) return make_error("invalid public key: the key line is not valid base64");
  if (decoded->size() != KEY_LINE_BYTES) {
    return make_error("invalid public key: the key line holds " + std::to_string(decoded->size()) +
                      " bytes, expected " + std::to_string(KEY_LINE_BYTES));
  }
  // Reading two bytes is in bounds because the size check above has already required 42.
  if (!std::equal(ALGORITHM_ED25519.begin(), ALGORITHM_ED25519.end(), decoded->begin())) {
    return make_error("invalid public key: unsupported signature algorithm");
  }

  MinisignPublicKey key;
  key.comment = std::string(comment.substr(COMMENT_PREFIX.size()));
  std::copy_n(decoded->begin() + 2, key.key_id.size(), key.key_id.begin());
  std::copy_n(decoded->begin() + 10, key.key.size(), key.key.begin());
  return key;
}

Result<MinisignPublicKey> decode_public_key(std::string_view pubkey_base64) {
  auto file = base64_decode(pubkey_base64);
  if (!file) return make_error("invalid public key: `pubkey` is not valid base64");
  return parse_public_key_file(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
}

}  // namespace orvane::updater
