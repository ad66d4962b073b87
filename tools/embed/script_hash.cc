/*
 * Hashes the bytes with SHA-256 through OpenSSL's EVP interface and wraps the base64 digest in a
 * quoted source expression, or returns an error if hashing fails.
 */
#include "script_hash.h"

#include <array>

#include <openssl/evp.h>

namespace orvane::embed {

Result<std::string> script_hash(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int digest_len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &digest_len, EVP_sha256(), nullptr) != 1) {
    return make_error("could not compute a SHA-256 digest");
  }
  // Sized for the largest digest: four characters per three bytes, rounded up, plus the
  // terminating NUL that EVP_EncodeBlock writes; a 32-byte SHA-256 digest encodes to 44
  // characters.
  std::array<unsigned char, 4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1> encoded{};
  int encoded_len = EVP_EncodeBlock(encoded.data(), digest.data(), static_cast<int>(digest_len));
  return "'sha256-" + std::string(reinterpret_cast<const char*>(encoded.data()), encoded_len) + "'";
}

}  // namespace orvane::embed
