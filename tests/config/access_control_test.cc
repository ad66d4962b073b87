/*
 * Checks the tables built by acl::access_control_tables(): thirteen permission tables, each with a
 * key, permissions and an optional default set, plus lists of allowed and denied grants. The
 * fixture builds them anew for each test, and a fatal failure in SetUp skips the test body.
 * Helpers find a table by key and list one group's granted commands. The tests pin table order,
 * grant counts, uniqueness and window patterns, and trace each grant to an allow permission in its
 * group's default set. A last test checks glob pattern validation.
 */
#include <algorithm>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "config/access_control_grants.h"
#include "config/glob_pattern.h"

namespace orvane::config {
namespace {

class AccessControl : public ::testing::Test {
 protected:
  void SetUp() override {
    auto built = acl::access_control_tables();
    ASSERT_TRUE(built.ok()) << built.error();
    tables_ = std::move(*built);
  }

  // An unknown key throws out_of_range with the key as its message, and gtest reports that as a
  // failure. The reference stays valid for as long as the fixture lives.
  const shell::PermissionTable& table(std::string_view key) const {
    auto it =
        std::find_if(tables_.tables.begin(), tables_.tables.end(), [&](const auto& table) { return table.key == key; });
    if (it == tables_.tables.end()) throw std::out_of_range(std::string(key));
    return *it;
  }

  // Keeps the order of tables_.allowed, so the expected lists are order-sensitive.
  std::vector<std::string> granted_commands(std::string_view group) const {
    std::vector<std::string> commands;
    for (const auto& grant : tables_.allowed) {
      if (grant.group == group) commands.push_back(grant.command);
    }
    return commands;
  }

  shell::AccessControlTables tables_;
};

TEST_F(AccessControl, ThirteenTablesInOrder) {
  std::vector<std::string> keys;
  for (const auto& table : tables_.tables) keys.push_back(table.key);
  // The expected keys are in byte-wise sorted order ("core" before "core:app").
  EXPECT_EQ(keys, (std::vector<std::string>{"core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                                            "core:resources", "core:tray", "core:webview", "core:window", "docshare",
                                            "native-installer", "updater"}));
}

TEST_F(AccessControl, CoreDefaultNamesTheNineGroupDefaults) {
  const auto& core = table("core");
  // core holds no permissions of its own; its default set only names the other groups' defaults.
  EXPECT_TRUE(core.permissions.empty());
  ASSERT_TRUE(core.default_set.has_value());
  std::vector<std::string> expected;
  for (std::string_view group : {"app", "event", "image", "menu", "path", "resources", "tray", "webview", "window"}) {
    expected.push_back("core:" + std::string(group) + ":default");
  }
  EXPECT_EQ(*core.default_set, expected);
}

TEST_F(AccessControl, GrantsPerGroup) {
  // The counts sum to 92: 8+4+5+22+8+1+12+4+28.
  const std::map<std::string, std::size_t> expected = {
      {"core:app", 8},       {"core:event", 4}, {"core:image", 5},   {"core:menu", 22},   {"core:path", 8},
      {"core:resources", 1}, {"core:tray", 12}, {"core:webview", 4}, {"core:window", 28},
  };
  std::map<std::string, std::size_t> counts;
  for (const auto& grant : tables_.allowed) ++counts[grant.group];
  EXPECT_EQ(counts, expected);
  EXPECT_EQ(tables_.allowed.size(), 92u);
  EXPECT_TRUE(tables_.denied.empty());
  EXPECT_EQ(granted_commands("core:event"), (std::vector<std::string>{"emit", "emit_to", "listen", "unlisten"}));
}

TEST_F(AccessControl, GrantsAreUniqueAndOnlyForMain) {
  std::set<std::pair<std::string, std::string>> seen;
  for (const auto& grant : tables_.allowed) {
    EXPECT_EQ(grant.window_patterns, std::vector<std::string>{"main"}) << grant.group << "|" << grant.command;
    // insert reports false for a repeated group and command pair.
    EXPECT_TRUE(seen.emplace(grant.group, grant.command).second) << grant.group << "|" << grant.command;
  }
}

// Every grant is the allow permission of its group's default set.
TEST_F(AccessControl, GrantsComeFromDefaultSets) {
  for (const auto& grant : tables_.allowed) {
    const auto& group = table(grant.group);
    ASSERT_TRUE(group.default_set.has_value()) << grant.group;
    std::string allow = "allow-" + grant.command;
    // A command such as emit_to maps to the identifier allow-emit-to.
    std::replace(allow.begin(), allow.end(), '_', '-');
    EXPECT_NE(std::find(group.default_set->begin(), group.default_set->end(), allow), group.default_set->end())
        << allow;
    auto permission = std::find_if(group.permissions.begin(), group.permissions.end(),
                                   [&](const auto& p) { return p.identifier == allow; });
    ASSERT_NE(permission, group.permissions.end()) << allow;
    // That permission must allow exactly the one command.
    EXPECT_EQ(permission->allow, std::vector<std::string>{grant.command});
  }
}

TEST_F(AccessControl, PluginCommandsAreNotGranted) {
  // These plugins have tables but no grants at all.
  for (std::string_view plugin : {"updater", "docshare", "native-installer"}) {
    EXPECT_TRUE(granted_commands(plugin).empty()) << plugin;
  }
}

TEST_F(AccessControl, PluginTables) {
  struct Case {
    std::string key;
    std::vector<std::string> permissions;
    std::optional<std::vector<std::string>> default_set;
  };
  // Only updater has a default set, and it lists only its allow permissions.
  const std::vector<Case> cases = {
      {"docshare", {"allow-print-pdf", "deny-print-pdf", "allow-share-file", "deny-share-file"}, std::nullopt},
      {"native-installer",
       {"allow-install-apk", "deny-install-apk", "allow-install-status", "deny-install-status"},
       std::nullopt},
      {"updater",
       {"allow-check", "deny-check", "allow-download", "deny-download", "allow-install", "deny-install",
        "allow-download-and-install", "deny-download-and-install"},
       std::vector<std::string>{"allow-check", "allow-download", "allow-install", "allow-download-and-install"}},
  };
  for (const auto& c : cases) {
    const auto& plugin = table(c.key);
    std::vector<std::string> identifiers;
    for (const auto& permission : plugin.permissions) identifiers.push_back(permission.identifier);
    EXPECT_EQ(identifiers, c.permissions) << c.key;
    EXPECT_EQ(plugin.default_set, c.default_set) << c.key;
  }
}

TEST(GlobPattern, Validation) {
  struct Case {
    std::string_view pattern;
    bool valid;
  };
  // A ] right after [ or [! is literal, so "[]]" is closed but "[!]" is not. A trailing backslash
  // and the empty pattern are invalid.
  const Case cases[] = {
      {"main", true}, {"*", true}, {"main-?", true}, {"[a-z]*", true},  {"[!0-9]x", true}, {"[]]", true},
      {"a\\*", true}, {"", false}, {"[abc", false},  {"main\\", false}, {"[!]", false},
  };
  for (const auto& c : cases) EXPECT_EQ(check_glob_pattern(c.pattern).ok(), c.valid) << c.pattern;
}

}  // namespace
}  // namespace orvane::config
