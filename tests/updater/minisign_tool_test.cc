// Keys and signatures made by the `minisign` tool itself, the peer that signs
// real releases, read and checked by the updater in both signature forms.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "support/asset_files.h"
#include "support/minisign_signer.h"
#include "support/temp_dir.h"
#include "updater/minisign_signature.h"
#include "updater/public_key.h"

namespace orvane::updater {
namespace {

namespace fs = std::filesystem;

std::string base64_of_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return testing::base64_of(testing::bytes_of(text.str()));
}

int minisign(const std::string& args) { return std::system(("minisign " + args + " >/dev/null 2>&1").c_str()); }

// The text of line `index` (0-based) of a file, as the readers split it.
std::string_view line_of(std::string_view file, int index) {
  for (int i = 0; i < index; ++i) file.remove_prefix(file.find('\n') + 1);
  return file.substr(0, file.find('\n'));
}

bool has_slash(std::string_view text) { return text.find('/') != std::string_view::npos; }

TEST(MinisignTool, SignaturesInBothFormsVerifyWithTheConfiguredKeyForm) {
  testing::TempDir temp;
  const fs::path pub = temp.path() / "updater.pub";
  const fs::path sec = temp.path() / "updater.key";
  ASSERT_EQ(minisign("-G -W -p '" + pub.string() + "' -s '" + sec.string() + "'"), 0) << "is minisign installed?";
  auto key = decode_public_key(base64_of_file(pub));
  ASSERT_TRUE(key.ok()) << key.error();

  const std::string installer = "installer bytes\n";
  const fs::path message = temp.path() / "installer.bin";
  testing::write_text_file(message, installer);
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "default");
    const fs::path sig = temp.path() / (legacy ? "legacy.minisig" : "default.minisig");
    ASSERT_EQ(minisign("-S -s '" + sec.string() + "' -m '" + message.string() + "' -x '" + sig.string() +
                       "' -t 'timestamp:1\tfile:installer.bin\tversion:1.0.5'" + (legacy ? " -l" : "")),
              0);
    auto signature = decode_signature(base64_of_file(sig));
    ASSERT_TRUE(signature.ok()) << signature.error();
    EXPECT_EQ(signature->prehashed, !legacy);
    EXPECT_EQ(trusted_comment_version(signature->trusted_comment), "1.0.5");
    EXPECT_TRUE(verify_minisign(*key, *signature, testing::bytes_of(installer)).ok());
    EXPECT_FALSE(verify_minisign(*key, *signature, testing::bytes_of("installer bytes?\n")).ok());
  }
}

// A public key and a signature of kSignedMessage, made once with the
// `minisign` tool (-G -W, then -S with a trusted comment); each base64 line
// holds a '/'.
constexpr const char* kSignedMessage = "installer bytes\n";
constexpr const char* kToolKeyFile =
    "untrusted comment: minisign public key 1937208888A3DA4E\n"
    "RWRO2qOIiCA3GUnG/eXw0bS5beeJ4HIA8GBJBad9eMJl9wLhLhEjBioX\n";
constexpr const char* kToolSignatureFile =
    "untrusted comment: signature from the test key\n"
    "RURO2qOIiCA3GZgyzVN2y7u32h9XwfvAmNeCSsGy14Red9hQ3M9O0/lgIweMueuDsz/kFsRzemmzsP8lXIWZLAeSc9Er/M+iVQg=\n"
    "trusted comment: version:1.0.5 signed once for the tests\n"
    "3pm1mEUpCnhlC+lVEV1v1li/8Wule4MPhIiuHXjSgvZwOjUlWWiT9lGJGkv1Z9mB4J0StWxj9asYAzlE136qDg==\n";

// libsodium reads a byte from 0x80 up as '/', so such a byte in place of a
// '/' used to decode to the same bytes. In files the tool made, each '/' of a
// base64 line replaced by each of these bytes is refused with that line's own
// error; so is each character of the base64 text that carries the whole file
// (text of plain ASCII, whose base64 holds no '/').
TEST(MinisignTool, AHighByteInPlaceOfABase64CharacterIsRefused) {
  const std::string key_file = kToolKeyFile;
  const std::string sig_file = kToolSignatureFile;
  ASSERT_TRUE(has_slash(line_of(key_file, 1)) && has_slash(line_of(sig_file, 1)) && has_slash(line_of(sig_file, 3)));
  auto tool_key = decode_public_key(testing::base64_of(testing::bytes_of(key_file)));
  ASSERT_TRUE(tool_key.ok()) << tool_key.error();
  auto tool_signature = decode_signature(testing::base64_of(testing::bytes_of(sig_file)));
  ASSERT_TRUE(tool_signature.ok()) << tool_signature.error();
  ASSERT_TRUE(verify_minisign(*tool_key, *tool_signature, testing::bytes_of(kSignedMessage)).ok());

  struct Text {
    std::string name;
    bool key;  // a public key, else a signature
    int line;  // -1: every character of the file's base64; else each '/' of this line of the file
    std::string error;
  };
  const Text texts[] = {
      {"pubkey", true, -1, "invalid public key: `pubkey` is not valid base64"},
      {"key line", true, 1, "invalid public key: the key line is not valid base64"},
      {"signature", false, -1, "invalid signature: the signature is not valid base64"},
      {"signature line", false, 1, "invalid signature: the signature line is not valid base64"},
      {"global signature line", false, 3, "invalid signature: the global signature line is not valid base64"},
  };
  // The reader's error, empty when the file is read.
  const auto read = [](bool key, const std::string& outer) -> std::string {
    if (key) {
      auto read_key = decode_public_key(outer);
      return read_key ? std::string() : read_key.error();
    }
    auto read_signature = decode_signature(outer);
    return read_signature ? std::string() : read_signature.error();
  };
  for (const Text& t : texts) {
    SCOPED_TRACE(t.name);
    const std::string& file = t.key ? key_file : sig_file;
    const std::string outer = testing::base64_of(testing::bytes_of(file));
    ASSERT_EQ(read(t.key, outer), "");
    const std::string_view line = t.line < 0 ? std::string_view(outer) : line_of(file, t.line);
    const std::size_t line_start = t.line < 0 ? 0 : line.data() - file.data();
    for (std::size_t at = 0; at < line.size(); ++at) {
      if (t.line >= 0 && line[at] != '/') continue;
      for (const char high : {'\x80', '\xaf', '\xff'}) {
        std::string spoiled = t.line < 0 ? outer : file;
        spoiled[line_start + at] = high;
        if (t.line >= 0) spoiled = testing::base64_of(testing::bytes_of(spoiled));
        EXPECT_EQ(read(t.key, spoiled), t.error) << "character " << at;
      }
    }
  }
}

}  // namespace
}  // namespace orvane::updater
