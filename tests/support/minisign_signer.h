// Minisign keys and signatures made at test time with libsodium, in the
// formats of minisign's public-key and signature files.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvane::testing {

struct MinisignTestKey {
  std::array<std::uint8_t, 8> key_id;
  std::array<std::uint8_t, 32> public_key;
  std::array<std::uint8_t, 64> secret_key;
};

// A fresh random key pair and key id.
MinisignTestKey make_minisign_key();

// Base64 of the public-key file text, as the updater's `pubkey` holds it.
std::string minisign_pubkey_base64(const MinisignTestKey& key);

struct MinisignSignOptions {
  bool prehashed = true;  // "ED" (BLAKE2b-512 of the message) or "Ed"
  std::string trusted_comment = "timestamp:1700000000\tfile:installer.exe";
  // Written as the signature's key id instead of the key's own.
  std::optional<std::array<std::uint8_t, 8>> key_id;
  // Written as the trusted comment after the global signature was made.
  std::optional<std::string> replaced_trusted_comment;
};

// The signature file's text.
std::string minisign_signature_file(const MinisignTestKey& key, std::span<const std::uint8_t> message,
                                    const MinisignSignOptions& options = {});

// Base64 of the signature file's text, as a release feed carries it.
std::string minisign_signature_base64(const MinisignTestKey& key, std::span<const std::uint8_t> message,
                                      const MinisignSignOptions& options = {});

// Base64 of a prehashed signature file for a message whose BLAKE2b-512
// digest is given (for messages too large to hold).
std::string minisign_prehashed_signature_base64(const MinisignTestKey& key, const std::array<std::uint8_t, 64>& digest);

std::string base64_of(std::span<const std::uint8_t> bytes);
inline std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace orvane::testing
