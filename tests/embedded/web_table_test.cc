// Checks of the table generated from the real front end's build output.
#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "embed/script_hash.h"
#include "embedded/embedded_asset_table.h"

namespace orvane::embedded {
namespace {

std::string text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

const EmbeddedAssetTable kTable = compiled_in_table();

TEST(WebTable, AppPageIsTheRootPage) {
  auto root = kTable.find_asset("/index.html");
  auto app = kTable.find_asset("/app/index.html");
  ASSERT_TRUE(root && app);
  EXPECT_EQ(*root, *app);
}

TEST(WebTable, EveryScriptFileHashIsListed) {
  std::size_t scripts = 0;
  for (const auto& [path, compressed] : kTable.list_assets()) {
    if (!path.ends_with(".js")) continue;
    ++scripts;
    auto bytes = kTable.find_asset(path);
    ASSERT_TRUE(bytes) << path;
    auto hash = embed::script_hash(text(*bytes));
    ASSERT_TRUE(hash.ok());
    EXPECT_NE(std::find(kTable.script_hashes.begin(), kTable.script_hashes.end(), *hash), kTable.script_hashes.end())
        << path;
  }
  EXPECT_EQ(kTable.script_hashes.size(), scripts);
  EXPECT_TRUE(std::is_sorted(kTable.script_hashes.begin(), kTable.script_hashes.end()));
}

TEST(WebTable, SetupPageListsItsInlineScripts) {
  auto page = kTable.find_asset("/native/setup.html");
  ASSERT_TRUE(page);
  // Counted independently of the generator's scanner.
  const std::string html = text(*page);
  const std::regex script(R"(<script\b[^>]*>([\s\S]*?)</script\s*>)", std::regex::icase);
  std::vector<std::string> expected(kTable.script_hashes.begin(), kTable.script_hashes.end());
  std::size_t inline_count = 0;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), script); it != std::sregex_iterator(); ++it) {
    if ((*it)[1].length() == 0) continue;
    ++inline_count;
    expected.push_back(*embed::script_hash((*it)[1].str()));
  }
  EXPECT_GT(inline_count, 0u);
  std::vector<std::string_view> got = kTable.script_hashes_for("/native/setup.html");
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), expected);
}

TEST(WebTable, EveryStreamDecodes) {
  for (const auto& [path, compressed] : kTable.list_assets()) EXPECT_TRUE(kTable.find_asset(path)) << path;
}

}  // namespace
}  // namespace orvane::embedded
