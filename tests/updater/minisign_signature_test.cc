#include "updater/minisign_signature.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/minisign_signer.h"
#include "updater/public_key.h"

namespace orvane::updater {
namespace {

using orvane::testing::bytes_of;
using orvane::testing::MinisignSignOptions;

struct VerifyCase {
  std::string name;
  MinisignSignOptions options;
  // The bytes checked instead of the signed ones, when set.
  std::string checked;
  bool other_key = false;
  std::string error;  // empty: verifies
  friend void PrintTo(const VerifyCase& c, std::ostream* os) { *os << c.name; }
};

class MinisignVerify : public ::testing::TestWithParam<VerifyCase> {};

TEST_P(MinisignVerify, ChecksKeyIdSignatureAndTrustedComment) {
  const VerifyCase& c = GetParam();
  const std::string installer = "MZ installer bytes";
  const auto signer = orvane::testing::make_minisign_key();
  const auto other = orvane::testing::make_minisign_key();
  auto key = decode_public_key(orvane::testing::minisign_pubkey_base64(c.other_key ? other : signer));
  ASSERT_TRUE(key) << key.error();
  if (c.other_key) key->key_id = signer.key_id;  // same id, different key

  auto signature = decode_signature(orvane::testing::minisign_signature_base64(signer, bytes_of(installer), c.options));
  ASSERT_TRUE(signature) << signature.error();
  const Status verified = verify_minisign(*key, *signature, bytes_of(c.checked.empty() ? installer : c.checked));
  if (c.error.empty()) {
    EXPECT_TRUE(verified) << verified.error();
  } else {
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error().substr(0, c.error.size()), c.error) << verified.error();
  }
}

MinisignSignOptions legacy() {
  MinisignSignOptions options;
  options.prehashed = false;
  return options;
}
MinisignSignOptions wrong_key_id() {
  MinisignSignOptions options;
  options.key_id = std::array<std::uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8};
  return options;
}
MinisignSignOptions changed_comment() {
  MinisignSignOptions options;
  options.replaced_trusted_comment = "timestamp:1700000000\tfile:other.exe";
  return options;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MinisignVerify,
    ::testing::Values(VerifyCase{"prehashed", {}, "", false, ""}, VerifyCase{"legacy", legacy(), "", false, ""},
                      VerifyCase{"tampered_file", {}, "MZ installer bytez", false, "signature verification failed"},
                      VerifyCase{"tampered_legacy_file", legacy(), "MZ", false, "signature verification failed"},
                      VerifyCase{"wrong_key_id", wrong_key_id(), "", false, "signature key id 0807060504030201"},
                      VerifyCase{"other_key_same_id", {}, "", true, "signature verification failed"},
                      VerifyCase{"bad_trusted_comment", changed_comment(), "", false,
                                 "trusted comment verification failed"}));

struct MalformedCase {
  std::string name;
  std::function<std::string(const std::string& file)> spoil;  // from the good file text
  std::string error;
  friend void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }
};

class MinisignMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MinisignMalformed, IsRefusedWithItsReason) {
  const MalformedCase& c = GetParam();
  const auto signer = orvane::testing::make_minisign_key();
  const std::string file = orvane::testing::minisign_signature_file(signer, bytes_of("x"));
  auto signature = decode_signature(orvane::testing::base64_of(bytes_of(c.spoil(file))));
  ASSERT_FALSE(signature);
  EXPECT_EQ(signature.error(), c.error);
}

std::string replace_line(const std::string& file, int index, const std::string& line) {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  while (start < file.size()) {
    auto end = file.find('\n', start);
    lines.push_back(file.substr(start, end - start));
    start = end + 1;
  }
  lines[index] = line;
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MinisignMalformed,
    ::testing::Values(
        MalformedCase{"no_untrusted_comment", [](const std::string& f) { return replace_line(f, 0, "hello"); },
                      "invalid signature: the first line is not an untrusted comment"},
        MalformedCase{"signature_not_base64", [](const std::string& f) { return replace_line(f, 1, "@@@@"); },
                      "invalid signature: the signature line is not valid base64"},
        MalformedCase{"signature_short", [](const std::string& f) { return replace_line(f, 1, "RWRBQUFB"); },
                      "invalid signature: the signature line has the wrong length"},
        MalformedCase{"no_trusted_comment", [](const std::string& f) { return replace_line(f, 2, "comment: x"); },
                      "invalid signature: the third line is not a trusted comment"},
        MalformedCase{"global_not_base64", [](const std::string& f) { return replace_line(f, 3, "!"); },
                      "invalid signature: the global signature line is not valid base64"},
        MalformedCase{"extra_line", [](const std::string& f) { return f + "more\n"; },
                      "invalid signature: unexpected text after the global signature"}));

TEST(MinisignText, SignatureNotBase64) {
  auto signature = decode_signature("not base64!");
  ASSERT_FALSE(signature);
  EXPECT_EQ(signature.error(), "invalid signature: the signature is not valid base64");
}

struct CommentCase {
  std::string comment;
  std::string version;
};

TEST(TrustedCommentVersion, FindsTheVersionField) {
  const std::vector<CommentCase> cases = {
      {"timestamp:1\tfile:a.exe", ""},
      {"timestamp:1\tversion:1.2.0\tfile:a.exe", "1.2.0"},
      {"version:vv1.2.0", "1.2.0"},
      {"timestamp:1 version:1.2.0", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trusted_comment_version(c.comment), c.version) << c.comment;
}

}  // namespace
}  // namespace orvane::updater
