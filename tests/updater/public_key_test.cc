/*
 * Tests how the updater reads minisign public keys. decode_public_key takes the base64 of a whole
 * key file, parse_public_key_file takes the file text, and key_id_hex prints an 8-byte id. Keys
 * come from TestKey, a fresh key pair written in minisign's two-line layout.
 */
#include <gtest/gtest.h>

#include "minisign_test_key.h"
#include "updater/public_key.h"

namespace orvane::updater {
namespace {

using testing::base64;
using testing::TestKey;

TEST(PublicKey, DecodesTheConfiguredForm) {
  TestKey made;
  const std::string pubkey = made.pubkey();
  // The file has a 55-character comment line, a 56-character key line and two newlines, 113 bytes
  // in all; base64 turns 113 bytes into 38 groups of 4, which is 152 characters.
  EXPECT_EQ(pubkey.size(), 152u);

  auto key = decode_public_key(pubkey);
  ASSERT_TRUE(key.ok()) << key.error();
  EXPECT_EQ(key->key_id, made.key_id);
  EXPECT_EQ(key->key, made.public_key);
  EXPECT_EQ(key->comment, "minisign public key " + key_id_hex(made.key_id));
}

// The eight bytes are printed in reverse order as uppercase hex, so the first byte C3 becomes the
// last pair.
TEST(PublicKey, KeyIdIsPrintedLastByteFirst) {
  EXPECT_EQ(key_id_hex({0xC3, 0xAC, 0xFC, 0xF9, 0x2F, 0x2B, 0x40, 0xEF}), "EF402B2FF9FCACC3");
}

TEST(PublicKey, AcceptsLineEndVariants) {
  TestKey made;
  const std::string files[] = {
      made.comment_line() + "\n" + made.key_line(),
      made.comment_line() + "\r\n" + made.key_line() + "\r\n",
  };
  for (const auto& file : files) {
    auto key = parse_public_key_file(file);
    ASSERT_TRUE(key.ok()) << key.error();
    EXPECT_EQ(key->key, made.public_key);
  }
}

TEST(PublicKey, RefusesMalformedFiles) {
  TestKey made;
  // Holds 41 bytes, 2 for the algorithm plus 39, one short of the 42 needed for 2 algorithm bytes,
  // an 8-byte id and a 32-byte key.
  const std::string short_line = base64("Ed" + std::string(39, 'x'));
  struct Case {
    const char* name;
    std::string file;
    const char* error;
  };
  const Case cases[] = {
      {"no comment prefix", "minisign public key\n" + made.key_line() + "\n", "not an untrusted comment"},
      {"key line not base64", made.comment_line() + "\nnot base64!\n", "not valid base64"},
      {"other algorithm", made.comment_line() + "\n" + made.key_line("ED") + "\n", "unsupported signature algorithm"},
      {"short key line", made.comment_line() + "\n" + short_line + "\n", "holds 41 bytes, expected 42"},
      {"no key line", made.comment_line() + "\n", "the key line is missing"},
      {"text after the key", made.file() + "more\n", "unexpected text"},
      {"empty", "", "not an untrusted comment"},
  };
  for (const auto& c : cases) {
    auto key = parse_public_key_file(c.file);
    ASSERT_FALSE(key.ok()) << c.name;
    // Errors are matched as substrings.
    EXPECT_NE(key.error().find(c.error), std::string::npos) << c.name << ": " << key.error();
  }
}

TEST(PublicKey, RefusesAPubkeyThatIsNotBase64) {
  TestKey made;
  // Refused inputs: text that is not base64, the pubkey with its first character dropped (151
  // characters), and the raw file text given where its base64 is expected.
  for (const std::string& pubkey : {std::string("@@@@"), made.pubkey().substr(1), made.file()}) {
    auto key = decode_public_key(pubkey);
    ASSERT_FALSE(key.ok()) << pubkey;
    EXPECT_EQ(key.error(), "invalid public key: `pubkey` is not valid base64");
  }
}

}  // namespace
}  // namespace orvane::updater
