// The generated fixture table (data/) and hand-built tables with bad streams.
#include <algorithm>
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "embed/script_hash.h"
#include "embedded/embedded_asset_table.h"
#include "stream_window.h"

namespace orvane::embedded {
namespace {

std::string text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string hash_of(std::string_view bytes) {
  auto hash = embed::script_hash(bytes);
  // Records a failure but still returns an empty string, so a bad hash shows up as a mismatch
  // without stopping the loop; a gtest ASSERT cannot be used in a function that returns a value.
  EXPECT_TRUE(hash.ok());
  return hash.ok() ? *hash : std::string();
}

class FixtureTable : public ::testing::Test {
 protected:
  // Each test gets its own copy of the compiled-in table.
  EmbeddedAssetTable table_ = compiled_in_table();
};

TEST_F(FixtureTable, SharedContentDecodesIdenticallyFromOneStream) {
  auto root = table_.find_asset("/index.html");
  auto app = table_.find_asset("/app/index.html");
  ASSERT_TRUE(root && app);
  EXPECT_EQ(*root, *app);
  EXPECT_NE(text(*root).find("<div id=\"app\">"), std::string::npos);
  // Both paths point at the same compressed bytes, so identical pages are stored only once.
  EXPECT_EQ(table_.find_entry("/index.html")->compressed.data(),
            table_.find_entry("/app/index.html")->compressed.data());
}

// Lookup keys are exact: there is no case folding and no slash trimming or adding, and a directory
// or the empty path misses.
TEST_F(FixtureTable, LookupIsExact) {
  for (const char* path :
       {"index.html", "/INDEX.HTML", "/Index.html", "/index.html/", "/index", "//index.html", "/assets", "", "/"}) {
    EXPECT_FALSE(table_.find_asset(path)) << path;
  }
  EXPECT_TRUE(table_.find_asset("/assets/app.js"));
}

TEST_F(FixtureTable, KeysKeepBlanksAndUtf8) {
  auto file = table_.find_asset("/docs/a b é.txt");
  ASSERT_TRUE(file);
  EXPECT_EQ(text(*file), "A name with a blank and an accent.\n");
  // Keys are raw UTF-8, and the percent-encoded form of the same name misses, so any URL decoding
  // must happen before lookup.
  EXPECT_FALSE(table_.find_asset("/docs/a%20b%20%C3%A9.txt"));
}

TEST_F(FixtureTable, EmptyFileIsAnEmptyBuffer) {
  auto file = table_.find_asset("/docs/empty.txt");
  ASSERT_TRUE(file);
  // A present but empty file gives an empty buffer, which is distinct from the none a missing path
  // gives.
  EXPECT_TRUE(file->empty());
}

TEST_F(FixtureTable, BinaryFileRoundTrips) {
  auto icon = table_.find_asset("/icon.png");
  ASSERT_TRUE(icon);
  ASSERT_EQ(icon->size(), 608u);
  EXPECT_EQ(text(*icon).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

TEST_F(FixtureTable, ListsEveryFileInPathOrder) {
  std::vector<std::string> paths;
  for (const auto& [path, compressed] : table_.list_assets()) {
    paths.emplace_back(path);
    // Even the empty file has a non-empty compressed stream.
    EXPECT_FALSE(compressed.empty()) << path;
  }
  // The order is plain byte order: /app comes before /assets because p < s, and /icon.png before
  // /index.html because c < d.
  EXPECT_EQ(paths,
            (std::vector<std::string>{"/app/index.html", "/assets/app.css", "/assets/app.js", "/assets/helper.js",
                                      "/docs/a b é.txt", "/docs/empty.txt", "/icon.png", "/index.html",
                                      "/native/setup.html", "/receipt.html", "/robots.txt", "/sw.js", "/tenant.json"}));
}

TEST_F(FixtureTable, EveryStreamDeclaresA22BitWindow) {
  for (const auto& [path, compressed] : table_.list_assets()) {
    // This holds for every stream, including that of the empty file.
    EXPECT_EQ(testing::declared_window_bits(compressed), 22) << path;
  }
}

TEST(StreamWindow, ReadsTheHeaderOfStreamsOfEverySize) {
  // These sizes reach every branch of declared_window_bits. 16 uses the one-bit form, 18 to 24 the
  // four-bit form with n = bits - 17, 17 the seven-bit form with both fields zero, and 10 the
  // seven-bit form giving 8 + m with m = 2.
  for (int bits : {10, 16, 17, 18, 22, 24}) {
    const std::vector<std::uint8_t> input(1000, 'x');
    std::size_t size = BrotliEncoderMaxCompressedSize(input.size());
    std::vector<std::uint8_t> out(size);
    ASSERT_TRUE(BrotliEncoderCompress(5, bits, BROTLI_MODE_GENERIC, input.size(), input.data(), &size, out.data()));
    out.resize(size);
    EXPECT_EQ(testing::declared_window_bits(out), bits);
  }
}

TEST_F(FixtureTable, ScriptHashesCoverEveryScriptFileSorted) {
  // The fixture has three .js files; their hashes are kept sorted, and each is 53 characters long.
  ASSERT_EQ(table_.script_hashes.size(), 3u);
  EXPECT_TRUE(std::is_sorted(table_.script_hashes.begin(), table_.script_hashes.end()));
  for (const char* path : {"/assets/app.js", "/assets/helper.js", "/sw.js"}) {
    auto bytes = table_.find_asset(path);
    ASSERT_TRUE(bytes) << path;
    std::string hash = hash_of(text(*bytes));
    EXPECT_EQ(hash.size(), 53u);
    EXPECT_NE(std::find(table_.script_hashes.begin(), table_.script_hashes.end(), hash), table_.script_hashes.end())
        << path;
  }
}

// script_hashes_for gives the global list followed by one hash per inline script of the page, in
// document order. A page whose only script names a file, a non-page and an unknown path all get
// the global list alone.
TEST_F(FixtureTable, ScriptHashesForAppendsThePageOwnInOrder) {
  const std::vector<std::string_view> global(table_.script_hashes.begin(), table_.script_hashes.end());
  struct Case {
    const char* path;
    std::vector<std::string> inline_scripts;
  };
  const std::vector<Case> cases = {
      {"/native/setup.html",
       {"window.first = 1;", "\n  const s = \"</scr\" + \"ipt>\";\n  window.second = 2;\n", "window.third = \"é\";"}},
      {"/receipt.html", {"\ndocument.querySelector(\".total\").textContent = \"0.00\";\n"}},
      {"/index.html", {}},  // a page whose only script names a file
      {"/app/index.html", {}},
      {"/assets/app.js", {}},  // not a page
      {"/missing.html", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> expected(global.begin(), global.end());
    for (const std::string& script : c.inline_scripts) expected.push_back(hash_of(script));
    std::vector<std::string_view> got = table_.script_hashes_for(c.path);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), expected) << c.path;
  }
}

TEST_F(FixtureTable, EveryPageHasAnEntryEvenWhenEmpty) {
  std::vector<std::string> pages;
  // Each .html file has a PageScripts entry, in path order, even when it lists no inline hashes.
  for (const PageScripts& page : table_.page_script_hashes) pages.emplace_back(page.path);
  EXPECT_EQ(pages, (std::vector<std::string>{"/app/index.html", "/index.html", "/native/setup.html", "/receipt.html"}));
}

// Each malformed variant of a real stream must give none rather than partial data. The variants
// are an empty stream, garbage bytes, a complete stream followed by one extra byte, and cuts at
// half length and at one byte short.
TEST(HandBuiltTable, BadStreamsGiveNone) {
  EmbeddedAssetTable fixture = compiled_in_table();
  std::span<const std::uint8_t> good = fixture.find_entry("/native/setup.html")->compressed;
  ASSERT_GT(good.size(), 8u);
  const std::vector<std::uint8_t> garbage = {0xff, 0xff, 0xff, 0xff, 0x00, 0x13, 0x37};
  std::vector<std::uint8_t> trailing(good.begin(), good.end());
  trailing.push_back(0x00);

  const EmbeddedFile files[] = {
      {"/empty", {}},
      {"/garbage", garbage},
      {"/good", good},
      {"/trailing", trailing},
      {"/truncated", good.first(good.size() / 2)},
      {"/truncated-by-one", good.first(good.size() - 1)},
  };
  EmbeddedAssetTable table(files, {}, {});
  for (const char* path : {"/empty", "/garbage", "/trailing", "/truncated", "/truncated-by-one"}) {
    EXPECT_FALSE(table.find_asset(path)) << path;
  }
  // The intact stream decodes to the same bytes as the fixture's own entry.
  EXPECT_EQ(table.find_asset("/good"), fixture.find_asset("/native/setup.html"));
  // This hand-built table lists no hashes for the entry.
  EXPECT_TRUE(table.script_hashes_for("/good").empty());
}

// Uses quality 5 and a 22-bit window, the window the tables' streams declare. It uses EXPECT
// rather than ASSERT because the function returns a value.
std::vector<std::uint8_t> brotli(const std::vector<std::uint8_t>& input) {
  std::size_t size = BrotliEncoderMaxCompressedSize(input.size());
  std::vector<std::uint8_t> out(size);
  EXPECT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, input.size(), input.data(), &size, out.data()));
  out.resize(size);
  return out;
}

TEST(DecodeBrotli, DecodesStreamsLargerThanTheBuffers) {
  std::vector<std::uint8_t> noise(200'000);
  std::uint32_t state = 12345;
  // A linear congruential generator whose state is reduced to its top eight bits, giving 200,000
  // bytes that barely compress.
  for (auto& b : noise) b = static_cast<std::uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
  std::vector<std::uint8_t> repetitive;
  // 50,000 copies of a 7-byte line make 350,000 bytes that shrink to a small stream yet fill many
  // output buffers.
  for (int i = 0; i < 50'000; ++i) repetitive.insert(repetitive.end(), {'o', 'r', 'v', 'a', 'n', 'e', '\n'});

  // Incompressible input spans many input chunks; repetitive input many output chunks.
  for (const auto& input : {noise, repetitive, std::vector<std::uint8_t>{}}) {
    std::vector<std::uint8_t> stream = brotli(input);
    auto decoded = decode_brotli_stream(stream);
    ASSERT_TRUE(decoded) << input.size();
    EXPECT_EQ(*decoded, input);
  }
}

}  // namespace
}  // namespace orvane::embedded
