/*
 * Pins the compiled-in constants from config/identity.h and config/variant.h: names, version,
 * automation flag, identifier, CSP text, packaging data, and the updater endpoint and key. split
 * takes apart the CSP, the product host and the decoded key file. libsodium's base64 decoding then
 * checks the key file's layout against what updater::decode_public_key returns.
 */
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sodium.h>

#include "config/identity.h"
#include "config/variant.h"
#include "updater/public_key.h"

namespace orvane::config {
namespace {

// Keeps empty parts, so "a..b" gives "a", "", "b", and a trailing separator yields a final empty
// part. The result always has at least one part.
std::vector<std::string> split(std::string_view text, std::string_view separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(separator, start);
    parts.emplace_back(text.substr(start, at == text.npos ? text.npos : at - start));
    if (at == text.npos) return parts;
    start = at + separator.size();
  }
}

TEST(Identity, FixedTexts) {
  EXPECT_EQ(PRODUCT_NAME, "Orvane");
  EXPECT_EQ(VERSION_TEXT, "1.0.4");
  EXPECT_EQ(AUTHORS, "Orvane");
  EXPECT_EQ(DESCRIPTION, "Orvane business suite");
  EXPECT_EQ(PACKAGE_NAME, "orvane");
  EXPECT_FALSE(AUTOMATION_ALLOWED) << "the product build must not allow automation";
}

TEST(Identity, IdentifierIsTheProductHostReversed) {
  ASSERT_EQ(IDENTIFIER.size(), 12u);
  auto labels = split(ORVANE_PRODUCT_HOST, ".");
  std::reverse(labels.begin(), labels.end());
  std::string reversed;
  // Joins with dots and no leading dot, so a host a.b.c would give c.b.a.
  for (const auto& label : labels) reversed += (reversed.empty() ? "" : ".") + label;
  EXPECT_EQ(IDENTIFIER, reversed);
}

TEST(ConfiguredCsp, ExactText) {
  EXPECT_EQ(CONFIGURED_CSP.size(), 489u);
  EXPECT_EQ(CONFIGURED_CSP,
            "default-src 'self' ipc: http://ipc.localhost; "
            "connect-src 'self' ipc: http://ipc.localhost https://orvane.cloud wss://orvane.cloud; "
            "img-src 'self' asset: http://asset.localhost https://orvane.cloud data: blob:; "
            "style-src 'self' 'unsafe-inline' https://fonts.googleapis.com; "
            "font-src 'self' https://fonts.gstatic.com data:; "
            "script-src 'self' 'unsafe-inline' 'unsafe-eval'; "
            "media-src 'self' data: blob:; "
            "worker-src 'self' blob:; "
            "object-src 'none'; "
            "base-uri 'self'; "
            "form-action 'self' mailto:");
}

TEST(ConfiguredCsp, ElevenDirectivesWithSingleBlanks) {
  const std::vector<std::string> names = {"default-src", "connect-src", "img-src",    "style-src",
                                          "font-src",    "script-src",  "media-src",  "worker-src",
                                          "object-src",  "base-uri",    "form-action"};
  EXPECT_FALSE(CONFIGURED_CSP.ends_with(";"));
  // Since the text has no trailing semicolon, splitting on "; " gives exactly one part per
  // directive.
  auto directives = split(CONFIGURED_CSP, "; ");
  ASSERT_EQ(directives.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto words = split(directives[i], " ");
    EXPECT_EQ(words.front(), names[i]);
    EXPECT_GE(words.size(), 2u) << names[i] << " has no source";
    for (const auto& word : words) {
      // An empty word means two blanks in a row.
      EXPECT_FALSE(word.empty()) << "double blank in " << names[i];
      EXPECT_EQ(word.find(';'), std::string::npos) << names[i];
      if (word.find("://") != std::string::npos) {
        // Sources with a scheme carry no trailing slash.
        EXPECT_FALSE(word.ends_with("/")) << word;
      }
    }
  }
}

TEST(BuildSettings, DataForPackaging) {
  EXPECT_EQ(DEV_URL, "http://localhost:5173");
  EXPECT_EQ(FRONTEND_DIST, "../web/dist");
  const std::array<std::string_view, 5> icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                                 "icons/icon.icns", "icons/icon.ico"};
  EXPECT_EQ(BUNDLE_ICONS, icons);
}

TEST(UpdaterConfig, EndpointIsTheReleaseFeed) {
  EXPECT_EQ(UPDATER_ENDPOINT, "https://orvane.cloud/app-releases/latest.json");
}

// The key is a real minisign public key: base64 of the whole key file, whose
// comment line names the key id that its key line carries.
TEST(UpdaterConfig, PubkeyIsAMinisignPublicKeyFile) {
  ASSERT_EQ(UPDATER_PUBKEY.size(), 152u);
  auto key = updater::decode_public_key(UPDATER_PUBKEY);
  ASSERT_TRUE(key.ok()) << key.error();

  // 152 base64 characters decode to at most 152/4·3 = 114 bytes.
  std::string file(114, '\0');
  std::size_t length = 0;
  ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(file.data()), file.size(), UPDATER_PUBKEY.data(),
                              UPDATER_PUBKEY.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
  // Shrinks to the length actually decoded.
  file.resize(length);
  auto lines = split(file, "\n");
  // The final newline leaves an empty third part.
  ASSERT_EQ(lines.size(), 3u) << "two lines, each ending in a newline";
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[0], "untrusted comment: minisign public key " + updater::key_id_hex(key->key_id));
  // 56 base64 characters decode to 56/4·3 = 42 bytes.
  EXPECT_EQ(lines[1].size(), 56u);
  EXPECT_EQ(file.size(), lines[0].size() + 1 + 56 + 1);

  std::vector<unsigned char> key_line(42);
  ASSERT_EQ(sodium_base642bin(key_line.data(), key_line.size(), lines[1].data(), lines[1].size(), nullptr, &length,
                              nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
  ASSERT_EQ(length, 42u);
  // Bytes 0 and 1 are the algorithm tag, the key id fills the bytes up to offset 10, and the key
  // takes the rest of the 42.
  EXPECT_EQ(std::string(key_line.begin(), key_line.begin() + 2), "Ed");
  EXPECT_TRUE(std::equal(key->key_id.begin(), key->key_id.end(), key_line.begin() + 2));
  EXPECT_TRUE(std::equal(key->key.begin(), key->key.end(), key_line.begin() + 10));
}

}  // namespace
}  // namespace orvane::config
