/*
 * Checks verify_manifest_signature against hex-encoded public keys. Each test signs one fixed
 * manifest with a fresh testing::SigningKey, then passes a key string, the manifest bytes and the
 * raw 64-byte signature, and compares the error text of the returned Status. One test separates
 * keys that cannot be decoded, which must give the key message, from keys that decode but verify
 * nothing, which must give the signature message. The other test checks that the signer's own key
 * passes and that the same key with x's sign flipped is refused.
 */
#include "assets/asset_trust.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bundle_fixture.h"

namespace orvane::assets {
namespace {

// Copies the characters byte for byte, so the raw signature from sign(), which may hold any byte
// value, goes through unchanged.
std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// Builds the hex keys: repeat("ff", 31) gives 62 digits, so with one leading byte a key is 64
// digits, or 32 bytes.
std::string repeat(const std::string& piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

// Keys that do not decode by RFC 8032 are the embedded key's fault; keys that
// decode but cannot verify anything (small order) fail the signature.
TEST(ManifestSignature, KeyDecodingDecidesTheText) {
  constexpr const char* BAD_KEY = "invalid embedded asset public key";
  constexpr const char* FAILED = "asset manifest signature verification failed";
  const struct {
    std::string name;
    std::string key_hex;
    std::string error;
  } cases[] = {
      {"y = p - 1, x = 0 with the sign bit set", "ec" + repeat("ff", 31), BAD_KEY},
      {"y = 1, x = 0 with the sign bit set", "01" + repeat("00", 30) + "80", BAD_KEY},
      {"y = p + 3, not canonical", "f0" + repeat("ff", 30) + "7f", BAD_KEY},
      {"y = p, not canonical", "ed" + repeat("ff", 30) + "7f", BAD_KEY},
      {"y = p + 1, not canonical", "ee" + repeat("ff", 30) + "7f", BAD_KEY},
      {"y = 2, x^2 not a square", "02" + repeat("00", 31), BAD_KEY},
      {"y = 1, x = 0: the neutral point", "01" + repeat("00", 31), FAILED},
      {"y = p - 1, x = 0: order 2", "ec" + repeat("ff", 30) + "7f", FAILED},
      {"y = 0: order 4", repeat("00", 32), FAILED},
      {"y = 0 with the sign bit set: order 4", repeat("00", 31) + "80", FAILED},
  };
  const testing::SigningKey signer;
  const std::string manifest = R"({"assetGeneration":1})";
  // One signature serves every case: only the key changes, so each failure comes from the key and
  // not from the signed bytes.
  const std::vector<std::uint8_t> signature = bytes_of(signer.sign(manifest));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Status verified = verify_manifest_signature(c.key_hex, bytes_of(manifest), signature);
    // ASSERT ends the whole test at the first key that verifies, so error() below is never read
    // from an ok Status.
    ASSERT_FALSE(verified.ok());
    EXPECT_EQ(verified.error(), c.error);
  }
}

TEST(ManifestSignature, AGoodKeyVerifiesAndItsNegationDecodesButFails) {
  const testing::SigningKey signer;
  const std::string manifest = R"({"assetGeneration":1})";
  const std::vector<std::uint8_t> signature = bytes_of(signer.sign(manifest));
  const Status verified = verify_manifest_signature(signer.public_hex(), bytes_of(manifest), signature);
  EXPECT_TRUE(verified.ok()) << verified.error();

  // sodium_bin2hex writes lowercase pairs, so index 62 is the high digit of byte 31, and its value
  // 8 is that byte's top bit; 'd' (13) ^ 8 = 5 gives '5'.
  std::string negated = signer.public_hex();
  // The other sign of x: the top bit of the last byte.
  negated[62] = "0123456789abcdef"[std::stoi(negated.substr(62, 1), nullptr, 16) ^ 8];
  const Status refused = verify_manifest_signature(negated, bytes_of(manifest), signature);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "asset manifest signature verification failed");
}

}  // namespace
}  // namespace orvane::assets
