/*
 * Produces minisign keys and signature files with libsodium so tests can exercise the updater's
 * verification. A key is an Ed25519 pair plus a random eight-byte id. The public-key text and each
 * signature line are base64 of a two-letter tag, the id, and the key or signature. A signature
 * file carries a detached signature over the message or its BLAKE2b-512 digest, then a global
 * signature over that signature followed by the trusted comment. The _base64 forms wrap a whole
 * file in one more layer of base64.
 */
#include "support/minisign_signer.h"

#include <sodium.h>

#include <stdexcept>
#include <vector>

namespace orvane::testing {

std::string base64_of(std::span<const std::uint8_t> bytes) {
  // sodium_base64_ENCODED_LEN counts the terminating NUL that sodium_bin2base64 writes. For
  // example, 10 bytes need 16 characters plus one.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

MinisignTestKey make_minisign_key() {
  // sodium_init returns a negative value only when the library cannot start, so every key is made
  // after a successful start.
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
  MinisignTestKey key;
  crypto_sign_keypair(key.public_key.data(), key.secret_key.data());
  randombytes_buf(key.key_id.data(), key.key_id.size());
  return key;
}

std::string minisign_pubkey_base64(const MinisignTestKey& key) {
  // The tag, the eight-byte id and the 32-byte key make 42 bytes, which base64 turns into a line
  // of 56 characters.
  std::vector<std::uint8_t> line{'E', 'd'};
  line.insert(line.end(), key.key_id.begin(), key.key_id.end());
  line.insert(line.end(), key.public_key.begin(), key.public_key.end());
  const std::string file = "untrusted comment: minisign public key\n" + base64_of(line) + "\n";
  return base64_of(bytes_of(file));
}

namespace {

// `signed_bytes`: the message, or its BLAKE2b-512 digest when prehashed.
std::string signature_file_over(const MinisignTestKey& key, std::span<const std::uint8_t> signed_bytes,
                                const MinisignSignOptions& options) {
  std::array<std::uint8_t, 64> signature{};
  crypto_sign_detached(signature.data(), nullptr, signed_bytes.data(), signed_bytes.size(), key.secret_key.data());

  // The global signature covers the 64-byte signature followed by the trusted comment. A comment
  // swapped in later through replaced_trusted_comment therefore no longer matches it.
  std::vector<std::uint8_t> global_message(signature.begin(), signature.end());
  global_message.insert(global_message.end(), options.trusted_comment.begin(), options.trusted_comment.end());
  std::array<std::uint8_t, 64> global{};
  crypto_sign_detached(global.data(), nullptr, global_message.data(), global_message.size(), key.secret_key.data());

  std::vector<std::uint8_t> line{'E', static_cast<std::uint8_t>(options.prehashed ? 'D' : 'd')};
  // A forged key_id changes only the written line; the signature itself is still made with this
  // key.
  const auto& key_id = options.key_id ? *options.key_id : key.key_id;
  line.insert(line.end(), key_id.begin(), key_id.end());
  line.insert(line.end(), signature.begin(), signature.end());
  return "untrusted comment: signature from minisign secret key\n" + base64_of(line) +
         "\ntrusted comment: " + options.replaced_trusted_comment.value_or(options.trusted_comment) + "\n" +
         base64_of(global) + "\n";
}

}  // namespace

std::string minisign_signature_file(const MinisignTestKey& key, std::span<const std::uint8_t> message,
                                    const MinisignSignOptions& options) {
  if (!options.prehashed) return signature_file_over(key, message, options);
  // crypto_generichash_BYTES_MAX is 64, which gives the BLAKE2b-512 digest that the prehashed form
  // signs.
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash(digest.data(), digest.size(), message.data(), message.size(), nullptr, 0);
  return signature_file_over(key, digest, options);
}

std::string minisign_prehashed_signature_base64(const MinisignTestKey& key,
                                                const std::array<std::uint8_t, 64>& digest) {
  // Default options are prehashed, so the given digest goes straight to signing. The result equals
  // minisign_signature_file over the whole message with default options.
  return base64_of(bytes_of(signature_file_over(key, digest, MinisignSignOptions{})));
}

std::string minisign_signature_base64(const MinisignTestKey& key, std::span<const std::uint8_t> message,
                                      const MinisignSignOptions& options) {
  return base64_of(bytes_of(minisign_signature_file(key, message, options)));
}

}  // namespace orvane::testing
