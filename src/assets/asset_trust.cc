/*
 * Checks the two proofs a download must pass. verify_manifest_signature decodes the hexadecimal
 * key and checks its length. It then tests with OpenSSL big numbers that the key decodes to a
 * curve point, and leaves the signature check itself to libsodium. digest_matches compares
 * OpenSSL's SHA-256 as lowercase hexadecimal with the expected text. That text is decoded to code
 * points, trimmed of Unicode spaces and folded from ASCII upper case.
 */
#include "assets/asset_trust.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <sodium.h>

#include <utf8.h>
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace orvane::assets {
namespace {

using BnPtr = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
// A null BIGNUM from a failed allocation is caught by the check below the declarations.
BnPtr bn() { return BnPtr(BN_new(), &BN_free); }

// Whether the 32 bytes decode to a point of edwards25519 as RFC 8032 decodes
// them: y (the low 255 bits) must be below p, x^2 = (y^2 - 1) / (d y^2 + 1)
// must be a square, and x = 0 must not come with the sign bit set.
// libsodium offers only a stricter test that also refuses small-order and
// mixed-order points, which belong to the verification's own refusal.
bool ed25519_point_decodes(const std::array<std::uint8_t, 32>& encoded) {
  // The top bit of the last byte is the sign of x. big_endian[0] is that same byte after the
  // reversal, so clearing its top bit leaves only y.
  const bool x_odd = (encoded[31] & 0x80) != 0;
  std::array<std::uint8_t, 32> big_endian;
  // The encoding is little-endian and BN_bin2bn reads big-endian, hence the reversal.
  std::reverse_copy(encoded.begin(), encoded.end(), big_endian.begin());
  big_endian[0] &= 0x7f;
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), &BN_CTX_free);
  BnPtr p = bn(), d = bn(), y = bn(), y2 = bn(), u = bn(), v = bn(), x2 = bn(), e = bn(), one = bn();
  if (!ctx || !p || !d || !y || !y2 || !u || !v || !x2 || !e || !one) return false;
  BIGNUM* p_raw = p.get();
  BIGNUM* d_raw = d.get();
  // p = 2^255 - 19; d = -121665 / 121666 mod p.
  if (!BN_dec2bn(&p_raw, "57896044618658097711785492504343953926634992332820282019728792003956564819949") ||
      !BN_dec2bn(&d_raw, "37095705934669439343138083508754565189542113879843219016388785533085940283555"))
    return false;
  BN_one(one.get());
  // A y at or above p is a non-canonical encoding and is refused.
  if (!BN_bin2bn(big_endian.data(), 32, y.get()) || BN_cmp(y.get(), p.get()) >= 0) return false;
  // Computes u = y^2 - 1, v = 1 / (d*y^2 + 1) and x2 = u*v mod p; a zero denominator has no
  // inverse and fails the chain.
  bool ok = BN_mod_sqr(y2.get(), y.get(), p.get(), ctx.get()) &&
            BN_mod_sub(u.get(), y2.get(), one.get(), p.get(), ctx.get()) &&
            BN_mod_mul(v.get(), d.get(), y2.get(), p.get(), ctx.get()) &&
            BN_mod_add(v.get(), v.get(), one.get(), p.get(), ctx.get()) &&
            BN_mod_inverse(v.get(), v.get(), p.get(), ctx.get()) != nullptr &&
            BN_mod_mul(x2.get(), u.get(), v.get(), p.get(), ctx.get());
  if (!ok) return false;
  // x2 = 0 forces x = 0, which is valid only with the sign bit clear.
  if (BN_is_zero(x2.get())) return !x_odd;
  // Euler's criterion: x2^((p-1)/2) == 1 exactly when x2 is a square.
  ok = BN_sub(e.get(), p.get(), one.get()) && BN_rshift1(e.get(), e.get()) &&
       BN_mod_exp(e.get(), x2.get(), e.get(), p.get(), ctx.get());
  return ok && BN_is_one(e.get());
}

bool is_unicode_space(char32_t c) {
  // Any code point outside this set stays in the text; the zero-width space U+200B, for example,
  // is not trimmed.
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

std::u32string trimmed_code_points(std::string_view text) {
  std::u32string points;
  try {
    // utf8to32 throws on invalid UTF-8; the empty result then matches no digest.
    utf8::utf8to32(text.begin(), text.end(), std::back_inserter(points));
  } catch (const utf8::exception&) {
    return U"";  // not a digest anyway
  }
  auto first = std::find_if_not(points.begin(), points.end(), is_unicode_space);
  auto last = std::find_if_not(points.rbegin(), points.rend(), is_unicode_space).base();
  // Text made only of spaces leaves first at the end and last at the start, giving the empty
  // string.
  return first < last ? std::u32string(first, last) : std::u32string();
}

}  // namespace

Status verify_manifest_signature(std::string_view public_key_hex, std::span<const std::uint8_t> manifest,
                                 std::span<const std::uint8_t> signature) {
  // The buffer holds whatever length decoding yields, and that length is checked only after
  // decoding.
  std::vector<std::uint8_t> key(public_key_hex.size() / 2 + 1);
  size_t key_length = 0;
  // An odd count of characters is refused before decoding.
  if (public_key_hex.size() % 2 != 0 || sodium_hex2bin(key.data(), key.size(), public_key_hex.data(),
                                                       public_key_hex.size(), nullptr, &key_length, nullptr) != 0)
    return make_error("invalid embedded asset public key");
  // The expected 64 hexadecimal characters decode to 32 bytes.
  if (key_length != crypto_sign_PUBLICKEYBYTES) return make_error("invalid embedded asset public key length");
  std::array<std::uint8_t, 32> encoded;
  std::copy_n(key.begin(), 32, encoded.begin());
  if (!ed25519_point_decodes(encoded)) return make_error("invalid embedded asset public key");

  if (signature.size() != SIGNATURE_LENGTH) return make_error("invalid asset manifest signature");
  // sodium_init runs at every call; libsodium lets it be called again once initialized, and it
  // returns a negative value only on failure.
  if (sodium_init() < 0 ||
      crypto_sign_verify_detached(signature.data(), manifest.data(), manifest.size(), encoded.data()) != 0)
    return make_error("asset manifest signature verification failed");
  return {};
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // A failed digest gives the empty string, which digest_matches treats as no match.
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
  // sodium_bin2hex writes a terminating NUL, so the string gets one extra byte that pop_back then
  // removes: 32 digest bytes give 65 and then 64 characters.
  std::string hex(length * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), digest, length);
  hex.pop_back();
  return hex;
}

bool digest_matches(std::span<const std::uint8_t> bytes, std::string_view expected) {
  const std::string actual = sha256_hex(bytes);
  const std::u32string wanted = trimmed_code_points(expected);
  // Lengths are compared in code points, and a non-ASCII code point never equals a hexadecimal
  // character.
  if (actual.empty() || wanted.size() != actual.size()) return false;
  for (size_t i = 0; i < actual.size(); ++i) {
    char32_t c = wanted[i];
    // Only the expected text is folded, because sha256_hex already writes lowercase: "  AB12...\n"
    // compares as "ab12...".
    if (c >= U'A' && c <= U'Z') c += U'a' - U'A';
    if (c != static_cast<char32_t>(actual[i])) return false;
  }
  return true;
}

}  // namespace orvane::assets
