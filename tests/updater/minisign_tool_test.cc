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

std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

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

// libsodium reads a byte from 0x80 up as '/', so such a byte in place of a
// '/' used to decode to the same bytes. In files the tool made, each '/' of a
// base64 line replaced by each of these bytes is refused with that line's own
// error; so is each character of the base64 text that carries the whole file
// (text of plain ASCII, whose base64 holds no '/').
TEST(MinisignTool, AHighByteInPlaceOfABase64CharacterIsRefused) {
  testing::TempDir temp;
  const fs::path pub = temp.path() / "updater.pub";
  const fs::path sec = temp.path() / "updater.key";
  // Keys and signatures are random: made again until every line holds a '/'.
  std::string key_file;
  for (int i = 0; i < 64 && !has_slash(line_of(key_file, 1)); ++i) {
    ASSERT_EQ(minisign("-G -W -f -p '" + pub.string() + "' -s '" + sec.string() + "'"), 0) << "is minisign installed?";
    key_file = read_text(pub);
  }
  const fs::path message = temp.path() / "installer.bin";
  const fs::path sig = temp.path() / "installer.minisig";
  std::string sig_file;
  for (int i = 0; i < 64 && !(has_slash(line_of(sig_file, 1)) && has_slash(line_of(sig_file, 3))); ++i) {
    testing::write_text_file(message, "installer " + std::to_string(i));
    ASSERT_EQ(minisign("-S -s '" + sec.string() + "' -m '" + message.string() + "' -x '" + sig.string() + "'"), 0);
    sig_file = read_text(sig);
  }
  ASSERT_TRUE(has_slash(line_of(key_file, 1)) && has_slash(line_of(sig_file, 1)) && has_slash(line_of(sig_file, 3)));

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
