// Minisign public-key files made at run time from a fresh Ed25519 key pair.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <sodium.h>

#include "updater/public_key.h"

namespace orvane::updater::testing {

inline std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

struct TestKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};

  TestKey() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret{};
    crypto_sign_keypair(public_key.data(), secret.data());
    randombytes_buf(key_id.data(), key_id.size());
  }

  // The base64 key line: "Ed", key id, public key.
  std::string key_line(std::string_view algorithm = "Ed") const {
    std::string raw(algorithm);
    raw.append(key_id.begin(), key_id.end());
    raw.append(public_key.begin(), public_key.end());
    return base64(raw);
  }

  std::string comment_line() const { return "untrusted comment: minisign public key " + key_id_hex(key_id); }

  // The key file as minisign writes it.
  std::string file() const { return comment_line() + "\n" + key_line() + "\n"; }

  // The configured form: base64 of the whole file.
  std::string pubkey() const { return base64(file()); }
};

}  // namespace orvane::updater::testing
