// The updater's public key: standard base64 of a minisign public-key file
// ("untrusted comment: ..." line, newline, base64 key line, newline).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace orvane::updater {

struct MinisignPublicKey {
  std::string comment;                 // the untrusted comment, after "untrusted comment: "
  std::array<std::uint8_t, 8> key_id;  // as stored in the key line
  std::array<std::uint8_t, 32> key;    // Ed25519 public key
};

// The key id as minisign prints it: 16 upper-case hex digits, last byte first.
std::string key_id_hex(const std::array<std::uint8_t, 8>& key_id);

// Decodes the text of a minisign public-key file.
Result<MinisignPublicKey> parse_public_key_file(std::string_view file_text);

// Decodes the configured `pubkey`: base64 of the whole public-key file.
Result<MinisignPublicKey> decode_public_key(std::string_view pubkey_base64);

}  // namespace orvane::updater
