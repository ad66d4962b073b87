// Checks of the table generated from the real front end's build output.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "embed/script_hash.h"
#include "embedded/embedded_asset_table.h"
#include "stream_window.h"

namespace orvane::embedded {
namespace {

std::string text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The table generated from the real front end, built once and shared by every test here.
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
  // The count must equal the number of .js files, so the list holds one hash per file, and the
  // order is sorted.
  EXPECT_EQ(kTable.script_hashes.size(), scripts);
  EXPECT_TRUE(std::is_sorted(kTable.script_hashes.begin(), kTable.script_hashes.end()));
}

// Bodies of "<script …>…</script>" outside comments, found by a plain search
// that is independent of the generator's scanner.
std::vector<std::string> script_bodies(const std::string& html) {
  // Searches a lowercased copy so that <SCRIPT> matches too, but cuts bodies from the original so
  // their bytes stay exactly as hashed.
  std::string lower = html;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::vector<std::string> bodies;
  std::size_t at = 0;
  while (true) {
    std::size_t comment = lower.find("<!--", at);
    std::size_t open = lower.find("<script", at);
    if (open == std::string::npos) break;
    // A comment that starts before the next script tag is skipped, and the search resumes at its
    // -->. An unclosed comment ends the search.
    if (comment < open) {
      at = lower.find("-->", comment);
      if (at == std::string::npos) break;
      continue;
    }
    std::size_t body = lower.find('>', open);
    std::size_t close = lower.find("</script", body);
    if (body == std::string::npos || close == std::string::npos) break;
    bodies.push_back(html.substr(body + 1, close - body - 1));
    // The next search starts at this end tag.
    at = close;
  }
  return bodies;
}

TEST(WebTable, SetupPageListsItsInlineScripts) {
  auto page = kTable.find_asset("/native/setup.html");
  ASSERT_TRUE(page);
  std::vector<std::string> expected(kTable.script_hashes.begin(), kTable.script_hashes.end());
  std::size_t inline_count = 0;
  for (const std::string& body : script_bodies(text(*page))) {
    // Empty bodies belong to scripts that name a file and get no hash.
    if (body.empty()) continue;
    ++inline_count;
    expected.push_back(*embed::script_hash(body));
  }
  // The check needs at least one inline script, or it would compare only the global list.
  EXPECT_GT(inline_count, 0u);
  std::vector<std::string_view> got = kTable.script_hashes_for("/native/setup.html");
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), expected);
}

TEST(WebTable, EveryStreamDecodes) {
  // Every listed stream must decode.
  for (const auto& [path, compressed] : kTable.list_assets()) EXPECT_TRUE(kTable.find_asset(path)) << path;
}

// Also the streams of files that gain nothing from compression.
TEST(WebTable, EveryStreamDeclaresA22BitWindow) {
  for (const auto& [path, compressed] : kTable.list_assets()) {
    EXPECT_EQ(testing::declared_window_bits(compressed), 22) << path;
  }
}

}  // namespace
}  // namespace orvane::embedded
