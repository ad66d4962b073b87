/*
 * Tests reading a JSON test configuration that points the asset checks and the updater at local
 * test peers. parse_test_config turns text into a TestConfig with four optional keys and checks
 * each one. test_config_from_environment reads the file named by TEST_CONFIG_VARIABLE.
 * install_test_config sets process-wide overrides for the product update source and an extra
 * trusted CA file, and apply_test_config rewrites the updater plugin settings inside an app
 * context. The fixture supplies a real CA file and a generated minisign key, and it clears the
 * overrides and the variable after every test.
 */
#include "lib/test_config.h"

#include <gtest/gtest.h>
#include <cstdlib>

#include <string>

#include "assets/asset_check.h"
#include "assets/update_source_config.h"
#include "common/curl_get.h"
#include "support/asset_files.h"
#include "support/minisign_signer.h"
#include "support/temp_dir.h"
#include "support/test_certificate_authority.h"
#include "updater/updater_settings.h"

namespace orvane::lib {
namespace {

namespace fs = std::filesystem;

class TestConfigFile : public ::testing::Test {
 protected:
  // install_test_config and setenv change global state, so each test resets the source override,
  // the CA file and the variable, and the next test starts from product values.
  void TearDown() override {
    assets::product_source_override() = {};
    extra_trusted_ca_file().reset();
    unsetenv(TEST_CONFIG_VARIABLE);
  }

  // Substitutes {ca} and {pubkey} with a readable CA file and a usable key.
  std::string fill(std::string text) const {
    // Each placeholder is replaced wherever it appears. The search restarts from the start of the
    // text after each replacement.
    for (auto [name, value] :
         {std::pair{std::string("{ca}"), authority_.ca_file().string()}, std::pair{std::string("{pubkey}"), pubkey_}}) {
      for (auto at = text.find(name); at != std::string::npos; at = text.find(name))
        text.replace(at, name.size(), value);
    }
    return text;
  }

  testing::TempDir temp_;
  // temp_ is declared before authority_ and so is constructed first, which lets the authority
  // write its CA file into that folder.
  testing::TestCertificateAuthority authority_{temp_.path()};
  // A fresh minisign key per fixture gives updaterPubkey a value that parses as a real public key.
  std::string pubkey_ = testing::minisign_pubkey_base64(testing::make_minisign_key());
};

TEST_F(TestConfigFile, ReadsTheFourKeysEachOfWhichMayBeAbsent) {
  // Uppercase hexadecimal digits are accepted for assetPublicKey.
  const std::string key(64, 'C');
  auto full = parse_test_config(fill(R"({"productHost":"127.0.0.1:8443","assetPublicKey":")" + key +
                                     R"(","updaterPubkey":"{pubkey}","caFile":"{ca}"})"));
  ASSERT_TRUE(full.ok()) << full.error();
  EXPECT_EQ(full->product_host, "127.0.0.1:8443");
  EXPECT_EQ(full->asset_public_key, key);
  EXPECT_EQ(full->updater_pubkey, pubkey_);
  EXPECT_EQ(full->ca_file, authority_.ca_file().string());

  // Each of these is valid: an empty object with or without whitespace, a host without a port, a
  // bracketed IPv6 address with a port, and a name with a port.
  for (const char* text : {"{}", " { } \n", R"({"productHost":"localhost"})", R"({"productHost":"[::1]:8443"})",
                           R"({"productHost":"orvane.test:443"})"}) {
    auto read = parse_test_config(text);
    EXPECT_TRUE(read.ok()) << text << ": " << read.error();
  }
  // An absent key reads as an empty optional, not as an empty string.
  EXPECT_FALSE(parse_test_config("{}")->product_host.has_value());
}

TEST_F(TestConfigFile, RefusesAnythingElseWithTheReason) {
  struct Case {
    std::string text;
    std::string reason;
  };
  // Messages from the JSON layer end with the line and column where reading stopped, while the
  // checks made after parsing give none. Key names are case-sensitive, null is refused, duplicates
  // are refused, and ports must lie between 1 and 65535, so 0 and 99999 both fail.
  const Case cases[] = {
      {R"({"productHost":"127.0.0.1:8443","extra":1})",
       "unknown field `extra`, expected one of `productHost`, `assetPublicKey`, `updaterPubkey`, `caFile` at line 1 "
       "column 39"},
      {R"({"producthost":"x"})",
       "unknown field `producthost`, expected one of `productHost`, `assetPublicKey`, `updaterPubkey`, `caFile` at "
       "line 1 column 14"},
      {R"({"productHost":8443})", "invalid type: integer `8443`, expected a string at line 1 column 19"},
      {R"({"caFile":null})", "invalid type: null, expected a string at line 1 column 14"},
      {R"({"productHost":"a","productHost":"b"})", "duplicate field `productHost` at line 1 column 32"},
      {R"(["127.0.0.1:8443"])", "invalid type: sequence, expected struct TestConfig at line 1 column 1"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{} {}", "trailing characters at line 1 column 4"},
      {R"({"productHost":""})", "`productHost` must be a host name or address with an optional port, not \"\""},
      {R"({"productHost":"https://127.0.0.1"})",
       "`productHost` must be a host name or address with an optional port, not \"https://127.0.0.1\""},
      {R"({"productHost":"127.0.0.1:8443/app"})",
       "`productHost` must be a host name or address with an optional port, not \"127.0.0.1:8443/app\""},
      {R"({"productHost":"me@127.0.0.1"})",
       "`productHost` must be a host name or address with an optional port, not \"me@127.0.0.1\""},
      {R"({"productHost":"127.0.0.1:99999"})",
       "`productHost` must be a host name or address with an optional port, not \"127.0.0.1:99999\""},
      {R"({"productHost":"127.0.0.1:0"})",
       "`productHost` must be a host name or address with an optional port, not \"127.0.0.1:0\""},
      {R"({"productHost":"a b"})", "`productHost` must be a host name or address with an optional port, not \"a b\""},
      {R"({"assetPublicKey":")" + std::string(63, 'a') + R"("})", "`assetPublicKey` must be 64 hexadecimal characters"},
      {R"({"assetPublicKey":")" + std::string(63, 'a') + R"(g"})",
       "`assetPublicKey` must be 64 hexadecimal characters"},
      {R"({"caFile":"ca.pem"})", "`caFile` must be an absolute path: ca.pem"},
      {R"({"caFile":"/no/such/ca.pem"})", "could not read `caFile` /no/such/ca.pem: No such file or directory"},
  };
  for (const Case& c : cases) {
    auto read = parse_test_config(c.text);
    // Each case must fail with exactly this reason, and the input text is printed on any mismatch.
    ASSERT_FALSE(read.ok()) << c.text;
    EXPECT_EQ(read.error(), c.reason) << c.text;
  }

  const fs::path not_pem = temp_.path() / "not.pem";
  // The file carries PEM markers around a body that is not base64, so it is readable yet holds no
  // certificate.
  testing::write_text_file(not_pem, "-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n");
  auto read = parse_test_config(R"({"caFile":")" + not_pem.string() + R"("})");
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "`caFile` " + not_pem.string() + " holds no PEM certificate");

  // Only the start of this message is checked, since rfind with position 0 is a starts-with test
  // and the rest comes from the key parser.
  read = parse_test_config(R"({"updaterPubkey":"bm90IGEga2V5"})");
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().rfind("`updaterPubkey` is not a minisign public key: ", 0), 0u) << read.error();
}

TEST_F(TestConfigFile, VariableNamesTheFileToRead) {
  // With the variable unset, reading succeeds and yields no configuration.
  auto unset = test_config_from_environment();
  ASSERT_TRUE(unset.ok()) << unset.error();
  EXPECT_FALSE(unset->has_value());

  // An empty value is treated the same as an unset variable.
  setenv(TEST_CONFIG_VARIABLE, "", 1);
  EXPECT_FALSE(test_config_from_environment()->has_value()) << "an empty value names no file";

  const fs::path file = temp_.path() / "test-config.json";
  // The file does not exist yet, so the error names the path and the system's reason.
  setenv(TEST_CONFIG_VARIABLE, file.c_str(), 1);
  auto missing = test_config_from_environment();
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "could not read " + file.string() + ": No such file or directory");

  // A path that names a folder is also an error.
  setenv(TEST_CONFIG_VARIABLE, temp_.path().c_str(), 1);
  EXPECT_FALSE(test_config_from_environment().ok()) << "a folder is no file";

  testing::write_text_file(file, R"({"productHost":"127.0.0.1:8443"})");
  setenv(TEST_CONFIG_VARIABLE, file.c_str(), 1);
  auto read = test_config_from_environment();
  ASSERT_TRUE(read.ok()) << read.error();
  ASSERT_TRUE(read->has_value());
  EXPECT_EQ((*read)->product_host, "127.0.0.1:8443");
}

TEST_F(TestConfigFile, PointsTheChecksAndTheUpdaterAtTheTestPeers) {
  const std::string key(64, 'a');
  auto config = parse_test_config(fill(R"({"productHost":"127.0.0.1:8443","assetPublicKey":")" + key +
                                       R"(","updaterPubkey":"{pubkey}","caFile":"{ca}"})"));
  ASSERT_TRUE(config.ok()) << config.error();

  // Installing the configuration moves the manifest, the signature and the trusted bundle prefix
  // to https on the configured host and port, keeps their paths, and swaps in the configured key
  // and CA file.
  install_test_config(*config);
  const assets::UpdateSource source = assets::product_update_source();
  EXPECT_EQ(source.manifest_url(), "https://127.0.0.1:8443/app-assets/manifest.json");
  EXPECT_EQ(source.signature_url(), "https://127.0.0.1:8443/app-assets/manifest.json.sig");
  EXPECT_EQ(source.trusted_bundle_prefix(), "https://127.0.0.1:8443/app-assets/");
  EXPECT_EQ(source.public_key_hex, key);
  EXPECT_EQ(extra_trusted_ca_file(), authority_.ca_file().string());

  shell::AppContext context;
  // The updater endpoint keeps its path but takes the test host, and its pubkey is replaced by the
  // configured minisign key.
  context.plugins = {
      {"updater", {{"endpoints", {"https://orvane.cloud/app-releases/latest.json"}}, {"pubkey", "product key"}}}};
  apply_test_config(*config, context);
  auto settings = updater::read_updater_settings(context.plugins);
  ASSERT_TRUE(settings.ok()) << settings.error();
  EXPECT_EQ(settings->endpoints, std::vector<std::string>{"https://127.0.0.1:8443/app-releases/latest.json"});
  EXPECT_EQ(settings->pubkey, pubkey_);
}

TEST_F(TestConfigFile, AbsentKeysKeepTheProductValues) {
  // An empty TestConfig leaves the product source, the product asset key and the CA override
  // unchanged.
  install_test_config(TestConfig{});
  EXPECT_EQ(assets::product_update_source().manifest_url(), "https://orvane.cloud/app-assets/manifest.json");
  EXPECT_EQ(assets::product_update_source().public_key_hex, assets::ASSET_PUBLIC_KEY);
  EXPECT_FALSE(extra_trusted_ca_file().has_value());

  shell::AppContext context;
  context.plugins = {{"updater", {{"endpoints", {"https://orvane.cloud/app-releases/latest.json"}}, {"pubkey", "k"}}}};
  const nlohmann::json before = context.plugins;
  apply_test_config(TestConfig{}, context);
  // The plugin JSON is compared whole, so any edit made by apply_test_config would show here.
  EXPECT_EQ(context.plugins, before);
}

// Only the authority is swapped: scheme, path, query and fragment stay as they were. In the last
// case the old port 443 disappears because it belongs to the authority.
TEST(WithAuthority, ReplacesOnlyTheHostAndPort) {
  EXPECT_EQ(with_authority("https://orvane.cloud", "127.0.0.1:8443"), "https://127.0.0.1:8443");
  EXPECT_EQ(with_authority("https://orvane.cloud/app-releases/latest.json", "[::1]:1"),
            "https://[::1]:1/app-releases/latest.json");
  EXPECT_EQ(with_authority("https://orvane.cloud:443?x#y", "h"), "https://h?x#y");
}

}  // namespace
}  // namespace orvane::lib
