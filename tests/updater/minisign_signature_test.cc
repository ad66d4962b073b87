/*
 * Exercises the updater's minisign reading and checking. decode_signature takes the base64 of a
 * whole signature file, and verify_minisign checks the result against a key from decode_public_key
 * and the signed bytes. trusted_comment_version reads the version field of the trusted comment.
 * Signatures come from a test signer that can sign prehashed or legacy, force a key id or replace
 * the trusted comment, and malformed or reformatted files are made by editing the text it
 * produces. One test shells out to the minisign tool, so that tool must be installed.
 */
#include "updater/minisign_signature.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "support/minisign_signer.h"
#include "support/temp_dir.h"
#include "updater/public_key.h"

namespace orvane::updater {
namespace {

using orvane::testing::bytes_of;
using orvane::testing::MinisignSignOptions;

// Output is thrown away and std::system's result is returned; callers assert it is 0, meaning the
// command exited successfully.
int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Reads in binary mode, so line ends reach the parser exactly as the tool wrote them.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct VerifyCase {
  std::string name;
  MinisignSignOptions options;
  // The bytes checked instead of the signed ones, when set.
  std::string checked;
  // Decodes the key of a second, unrelated key pair; the test then copies the signer's key id onto
  // it, so the id check passes and only the signature check can fail.
  bool other_key = false;
  // Checked as a prefix of the actual error, so text that follows it in the message may vary.
  std::string error;  // empty: verifies
  // Lets gtest label each parameter by its name in test output.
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

  // The signature always covers the original installer bytes; only the bytes given to
  // verify_minisign change from case to case.
  auto signature = decode_signature(orvane::testing::minisign_signature_base64(signer, bytes_of(installer), c.options));
  ASSERT_TRUE(signature) << signature.error();
  const Status verified = verify_minisign(*key, *signature, bytes_of(c.checked.empty() ? installer : c.checked));
  if (c.error.empty()) {
    EXPECT_TRUE(verified) << verified.error();
  } else {
    ASSERT_FALSE(verified);
    // Compares only the first c.error.size() characters of the actual error.
    EXPECT_EQ(verified.error().substr(0, c.error.size()), c.error) << verified.error();
  }
}

// Makes the signer use the legacy form, which is not prehashed; verification must handle both
// forms.
MinisignSignOptions legacy() {
  MinisignSignOptions options;
  options.prehashed = false;
  return options;
}
// Forces the id inside the signature to the bytes 1 through 8; key_id_hex prints the last byte
// first, which gives the 0807060504030201 expected by the wrong_key_id case.
MinisignSignOptions wrong_key_id() {
  MinisignSignOptions options;
  options.key_id = std::array<std::uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8};
  return options;
}
// Puts different trusted comment text into the signature while the key id and data still match, so
// only the trusted comment check can fail.
MinisignSignOptions changed_comment() {
  MinisignSignOptions options;
  options.replaced_trusted_comment = "timestamp:1700000000\tfile:other.exe";
  return options;
}

// tampered_file changes only the last character, and tampered_legacy_file checks just a two-byte
// prefix of the signed bytes; both must reach and fail the data signature check.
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
  // The spoiled text is base64-encoded before decode_signature sees it, the same way a good
  // signature is passed in.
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
  // Errors are compared whole here, not by prefix as in the verification cases.
  EXPECT_EQ(signature.error(), c.error);
}

// Splits on '\n', replaces the line at index, then rejoins the lines with a '\n' after each, so
// the result always ends in a newline; index must name an existing line of newline-terminated
// text.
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

// three_lines cuts the text just after the newline that ends the third line, searching from before
// the final newline, so the reader sees an empty fourth line and reports its length;
// leading_blank_line makes the first line empty.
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
        MalformedCase{"three_lines", [](const std::string& f) { return f.substr(0, f.rfind('\n', f.size() - 2) + 1); },
                      "invalid signature: the global signature line has the wrong length"},
        MalformedCase{"leading_blank_line", [](const std::string& f) { return "\n" + f; },
                      "invalid signature: the first line is not an untrusted comment"}));

// Forms the minisign tool itself accepts: only the first four lines are read.
struct TextFormCase {
  std::string name;
  std::function<std::string(const std::string& file)> form;  // from the good file text
  friend void PrintTo(const TextFormCase& c, std::ostream* os) { *os << c.name; }
};

class MinisignTextForm : public ::testing::TestWithParam<TextFormCase> {};

// Each form must both decode and verify, so extra lines or changed line ends must not alter the
// decoded signature bytes.
TEST_P(MinisignTextForm, IsReadAndVerifies) {
  const auto signer = orvane::testing::make_minisign_key();
  auto key = decode_public_key(orvane::testing::minisign_pubkey_base64(signer));
  ASSERT_TRUE(key) << key.error();
  const std::string file = orvane::testing::minisign_signature_file(signer, bytes_of("x"));
  auto signature = decode_signature(orvane::testing::base64_of(bytes_of(GetParam().form(file))));
  ASSERT_TRUE(signature) << signature.error();
  const Status verified = verify_minisign(*key, *signature, bytes_of("x"));
  EXPECT_TRUE(verified) << verified.error();
}

// Rewrites each '\n' as "\r\n" and copies every other character unchanged.
std::string crlf(const std::string& file) {
  std::string out;
  for (char c : file) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// several_blank_lines mixes CRLF and LF blank lines after the file; no_final_newline drops only
// the '\n' that ends the fourth line.
INSTANTIATE_TEST_SUITE_P(
    Cases, MinisignTextForm,
    ::testing::Values(TextFormCase{"as_made", [](const std::string& f) { return f; }},
                      TextFormCase{"trailing_blank_line", [](const std::string& f) { return f + "\n"; }},
                      TextFormCase{"several_blank_lines", [](const std::string& f) { return f + "\r\n\n\n"; }},
                      TextFormCase{"text_after_the_fourth_line", [](const std::string& f) { return f + "more\n"; }},
                      TextFormCase{"crlf_lines", crlf}, TextFormCase{"no_final_newline", [](const std::string& f) {
                                                                       return f.substr(0, f.size() - 1);
                                                                     }}));

// Keys and signatures made by the minisign tool, in both of its forms.
TEST(MinisignTool, SignaturesItMakesVerify) {
  // Generates a fresh key pair with the tool in a temporary directory, then reads key.pub as file
  // text through parse_public_key_file rather than in its base64 form.
  orvane::testing::TempDir temp;
  const std::string dir = temp.path().string();
  const std::string message = "!<arch>\npackage bytes\n";
  write_file(temp.path() / "pkg.deb", message);
  ASSERT_EQ(run("minisign -G -W -p '" + dir + "/key.pub' -s '" + dir + "/key.sec'"), 0);
  auto key = parse_public_key_file(read_file(temp.path() / "key.pub"));
  ASSERT_TRUE(key) << key.error();
  // Signs the same package twice, adding -l for the legacy form; each run overwrites
  // pkg.deb.minisig, and the -t trusted comment carries version:1.2.0.
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    const std::string sign = std::string("minisign -S ") + (legacy ? "-l " : "") + "-s '" + dir + "/key.sec' -m '";
    ASSERT_EQ(run(sign + dir + "/pkg.deb' -t 'version:1.2.0'"), 0);
    // As a server that adds a blank line serves it.
    const std::string served = read_file(temp.path() / "pkg.deb.minisig") + "\n";
    auto signature = decode_signature(orvane::testing::base64_of(bytes_of(served)));
    ASSERT_TRUE(signature) << signature.error();
    // The tool signs prehashed unless -l is given, so the flag must equal !legacy.
    EXPECT_EQ(signature->prehashed, !legacy);
    EXPECT_EQ(trusted_comment_version(signature->trusted_comment), "1.2.0");
    const Status verified = verify_minisign(*key, *signature, bytes_of(message));
    EXPECT_TRUE(verified) << verified.error();
    // One extra byte appended to the message must make verification fail in both forms.
    EXPECT_FALSE(verify_minisign(*key, *signature, bytes_of(message + "x")));
  }
}

// Fails at the outer base64 layer, before any line of the file is looked at, which is why the
// error speaks of the whole signature.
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
  // Fields are split on tabs only, so a space before version: hides that field; leading 'v'
  // characters are dropped, turning vv1.2.0 into 1.2.0; a missing field and an empty comment both
  // give an empty string.
  for (const auto& c : cases) EXPECT_EQ(trusted_comment_version(c.comment), c.version) << c.comment;
}

}  // namespace
}  // namespace orvane::updater
