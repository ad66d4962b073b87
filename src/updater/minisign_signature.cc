/*
 * Reads minisign signature files and checks messages against them with libsodium's Ed25519.
 * parse_signature_file takes the first four lines, checks both comment prefixes and splits the
 * decoded signature line into algorithm, key id and signature. decode_signature first undoes a
 * base64 wrapping of the whole file. Both verify functions check the key id first. They then check
 * the signature over the message, or over its 64-byte BLAKE2b digest for the "ED" form. Last comes
 * the global signature over the signature bytes followed by the trusted comment.
 */
#include "updater/minisign_signature.h"

#include <sodium.h>

#include <algorithm>
#include <vector>

#include "updater/minisign_text.h"

namespace orvane::updater {
namespace {

constexpr std::string_view UNTRUSTED_PREFIX = "untrusted comment: ";
constexpr std::string_view TRUSTED_PREFIX = "trusted comment: ";
// Two algorithm bytes, an 8-byte key id and a 64-byte signature: 74 decoded bytes in all.
constexpr std::size_t SIGNATURE_LINE_BYTES = 2 + 8 + 64;

Error invalid(std::string_view what) { return Error{"invalid signature: " + std::string(what)}; }

}  // namespace

Result<MinisignSignature> parse_signature_file(std::string_view file_text) {
  std::string_view rest = file_text;
  const std::string_view untrusted = take_line(rest);
  const std::string_view signature_line = take_line(rest);
  const std::string_view trusted = take_line(rest);
  const std::string_view global_line = take_line(rest);
  // Like minisign itself, whatever follows the fourth line is not read: a
  // server may add a blank line.
  if (!untrusted.starts_with(UNTRUSTED_PREFIX)) return invalid("the first line is not an untrusted comment");
  if (!trusted.starts_with(TRUSTED_PREFIX)) return invalid("the third line is not a trusted comment");

  auto decoded = base64_decode(signature_line);
  if (!decoded) return invalid("the signature line is not valid base64");
  if (decoded->size() != SIGNATURE_LINE_BYTES) return invalid("the signature line has the wrong length");
  MinisignSignature signature;
  // The first two decoded bytes pick the form; any pair other than "Ed" or "ED" is refused.
  if ((*decoded)[0] == 'E' && (*decoded)[1] == 'd') {
    signature.prehashed = false;
  } else if ((*decoded)[0] == 'E' && (*decoded)[1] == 'D') {
    signature.prehashed = true;
  } else {
    return invalid("unsupported signature algorithm");
  }
  std::copy_n(decoded->begin() + 2, 8, signature.key_id.begin());
  std::copy_n(decoded->begin() + 10, 64, signature.signature.begin());
  // The text after the prefix, stored as is, because these exact bytes are what the global
  // signature covers.
  signature.trusted_comment = std::string(trusted.substr(TRUSTED_PREFIX.size()));

  auto global = base64_decode(global_line);
  if (!global) return invalid("the global signature line is not valid base64");
  // The global line must decode to exactly 64 bytes, the size of global_signature.
  if (global->size() != signature.global_signature.size()) {
    return invalid("the global signature line has the wrong length");
  }
  std::copy(global->begin(), global->end(), signature.global_signature.begin());
  return signature;
}

Result<MinisignSignature> decode_signature(std::string_view signature_base64) {
  auto file = base64_decode(signature_base64);
  if (!file) return invalid("the signature is not valid base64");
  return parse_signature_file(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
}

namespace {

// Compared before any signature work; a mismatch names both ids in hex.
Status check_key_id(const MinisignPublicKey& key, const MinisignSignature& signature) {
  if (key.key_id != signature.key_id) {
    return make_error("signature key id " + key_id_hex(signature.key_id) + " does not match the public key id " +
                      key_id_hex(key.key_id));
  }
  return {};
}

// `signed_bytes`: the message, or its digest for the prehashed form.
Status check_signatures(const MinisignPublicKey& key, const MinisignSignature& signature,
                        std::span<const std::uint8_t> signed_bytes) {
  if (crypto_sign_verify_detached(signature.signature.data(), signed_bytes.data(), signed_bytes.size(),
                                  key.key.data()) != 0) {
    return make_error("signature verification failed");
  }
  // The global message is the 64 signature bytes followed by the trusted comment's bytes, for
  // example 64 + 20 = 84 bytes for a 20-character comment.
  std::vector<std::uint8_t> global_message(signature.signature.begin(), signature.signature.end());
  global_message.insert(global_message.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(), global_message.size(),
                                  key.key.data()) != 0) {
    return make_error("trusted comment verification failed");
  }
  return {};
}

}  // namespace

Status verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                       std::span<const std::uint8_t> message) {
  // A negative sodium_init result means libsodium cannot be used; repeated calls are allowed.
  if (sodium_init() < 0) return make_error("could not initialise libsodium");
  if (Status same_key = check_key_id(key, signature); !same_key) return same_key;
  if (!signature.prehashed) return check_signatures(key, signature, message);
  // crypto_generichash_BYTES_MAX is 64, giving the BLAKE2b-512 digest that the "ED" form signs.
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash(digest.data(), digest.size(), message.data(), message.size(), nullptr, 0);
  return check_signatures(key, signature, digest);
}

Status verify_minisign_streamed(const MinisignPublicKey& key, const MinisignSignature& signature, std::uint64_t size,
                                const MessageReader& read) {
  if (sodium_init() < 0) return make_error("could not initialise libsodium");
  if (Status same_key = check_key_id(key, signature); !same_key) return same_key;
  std::vector<std::uint8_t> buffer(std::size_t{64} * 1024);
  std::vector<std::uint8_t> whole;
  // The legacy form keeps the whole message, since its signature is checked over the message in
  // one piece; size only sets the reserved capacity.
  if (!signature.prehashed) whole.reserve(size);
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  // The loop ends when the reader returns 0 bytes, not after size bytes; offset advances by each
  // count returned.
  for (std::uint64_t offset = 0;;) {
    Result<std::size_t> got = read(offset, buffer);
    if (!got) return Error{got.error()};
    if (*got == 0) break;
    if (signature.prehashed) {
      crypto_generichash_update(&state, buffer.data(), *got);
    } else {
      whole.insert(whole.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*got));
    }
    offset += *got;
  }
  if (!signature.prehashed) return check_signatures(key, signature, whole);
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  return check_signatures(key, signature, digest);
}

// For example, "timestamp:5\tversion:v1.2.0" gives "1.2.0" and "version:vv2" gives "2"; the first
// matching field wins, and a comment without one gives an empty string.
std::string trusted_comment_version(std::string_view trusted_comment) {
  constexpr std::string_view FIELD = "version:";
  while (true) {
    const auto tab = trusted_comment.find('\t');
    std::string_view field = trusted_comment.substr(0, tab);
    if (field.starts_with(FIELD)) {
      field.remove_prefix(FIELD.size());
      while (!field.empty() && field.front() == 'v') field.remove_prefix(1);
      return std::string(field);
    }
    if (tab == std::string_view::npos) return {};
    trusted_comment.remove_prefix(tab + 1);
  }
}

}  // namespace orvane::updater
