/*
 * Feeds read_updater_settings a plugins JSON object and checks both outcomes. A valid "updater"
 * entry yields its endpoints in order, the pubkey text, and that text's decoded key id and key.
 * Each broken shape yields an error that starts with "invalid updater settings: " and contains a
 * specific reason. The last test checks that a plugin from updater_plugin holds no settings until
 * setup succeeds with a valid entry.
 */
#include <gtest/gtest.h>

#include "minisign_test_key.h"
#include "updater/updater_plugin.h"
#include "updater/updater_settings.h"

namespace orvane::updater {
namespace {

using nlohmann::json;
using testing::TestKey;

constexpr const char* FEED = "https://orvane.cloud/app-releases/latest.json";

class UpdaterSettingsTest : public ::testing::Test {
 protected:
  // Wraps an entry as the value of the "updater" key, which is where read_updater_settings looks
  // for it.
  json plugins(json entry) const { return json{{"updater", std::move(entry)}}; }
  // The smallest entry that passes: one absolute feed URL and the test key's pubkey text.
  json valid_entry() const { return json{{"endpoints", {FEED}}, {"pubkey", key_.pubkey()}}; }

  TestKey key_;
};

TEST_F(UpdaterSettingsTest, ReadsEndpointsAndKey) {
  json entry = valid_entry();
  entry["endpoints"].push_back("http://127.0.0.1:8080/latest.json");
  // Keys other than endpoints and pubkey must be ignored rather than refused.
  entry["windows"] = {{"installMode", "passive"}};  // other keys are not ours to read

  auto settings = read_updater_settings(plugins(entry));
  ASSERT_TRUE(settings.ok()) << settings.error();
  EXPECT_EQ(settings->endpoints, (std::vector<std::string>{FEED, "http://127.0.0.1:8080/latest.json"}));
  EXPECT_EQ(settings->pubkey, key_.pubkey());
  EXPECT_EQ(settings->public_key.key_id, key_.key_id);
  EXPECT_EQ(settings->public_key.key, key_.public_key);
}

TEST_F(UpdaterSettingsTest, RefusesInvalidSettings) {
  struct Case {
    const char* name;
    json plugins;
    const char* error;
  };
  // Each case starts from the valid entry and breaks or removes a single key, so a refusal can
  // only come from that key.
  auto without = [&](const char* key) {
    json entry = valid_entry();
    entry.erase(key);
    return plugins(entry);
  };
  auto with = [&](const char* key, json value) {
    json entry = valid_entry();
    entry[key] = std::move(value);
    return plugins(entry);
  };
  // An empty object and a top-level array both report the missing-entry text, while a non-object
  // value under "updater" gets its own reason.
  const Case cases[] = {
      {"no updater entry", json::object(), "the `updater` entry is missing"},
      {"not an object", json::array(), "the `updater` entry is missing"},
      {"entry not an object", plugins("text"), "`updater` is not an object"},
      {"no endpoints", without("endpoints"), "`endpoints` must be a non-empty list"},
      {"empty endpoints", with("endpoints", json::array()), "`endpoints` must be a non-empty list"},
      {"endpoints not a list", with("endpoints", FEED), "`endpoints` must be a non-empty list"},
      {"endpoint not a text", with("endpoints", {42}), "every entry of `endpoints` must be a text"},
      {"relative endpoint", with("endpoints", {"/app-releases/latest.json"}),
       "invalid URL `/app-releases/latest.json`"},
      {"no pubkey", without("pubkey"), "`pubkey` must be a text"},
      {"pubkey not a text", with("pubkey", 7), "`pubkey` must be a text"},
      {"pubkey not a key", with("pubkey", "aGVsbG8="), "invalid public key"},
  };
  for (const auto& c : cases) {
    auto settings = read_updater_settings(c.plugins);
    ASSERT_FALSE(settings.ok()) << c.name;
    EXPECT_TRUE(settings.error().starts_with("invalid updater settings: ")) << c.name << ": " << settings.error();
    // Only a substring is required, so the reason may carry more text around it after the common
    // prefix.
    EXPECT_NE(settings.error().find(c.error), std::string::npos) << c.name << ": " << settings.error();
  }
}

TEST_F(UpdaterSettingsTest, PluginTakesItsSettingsAtSetUp) {
  UpdaterPlugin plugin = updater_plugin();
  EXPECT_EQ(plugin.name(), "updater");
  EXPECT_FALSE(plugin.settings().has_value());

  shell::AppContext broken;
  // This entry has no pubkey, so setup fails and settings must stay empty rather than half filled.
  broken.plugins = plugins(json{{"endpoints", {FEED}}});
  EXPECT_FALSE(plugin.setup(broken).ok());
  EXPECT_FALSE(plugin.settings().has_value());

  shell::AppContext context;
  context.plugins = plugins(valid_entry());
  auto status = plugin.setup(context);
  ASSERT_TRUE(status.ok()) << status.error();
  ASSERT_TRUE(plugin.settings().has_value());
  EXPECT_EQ(plugin.settings()->endpoints, std::vector<std::string>{FEED});
}

}  // namespace
}  // namespace orvane::updater
