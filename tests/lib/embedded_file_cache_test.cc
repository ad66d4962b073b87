/*
 * Tests EmbeddedFileCache, which stands in front of an embedded asset table. It decodes a file
 * once, keeps copies within a byte bound, and lets the least recently served files go first. A
 * View made with true may decode on a miss. A View made with false answers only from held copies
 * or from the table's listing, and records a miss when a listed file is not held. CountingAssets
 * counts decodes per path and can mark a path as undecodable. RecordingTable wraps the compiled-in
 * table and records which threads decode, for the end-to-end scheme request test.
 */
#include "lib/embedded_file_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "config/app_context_builder.h"
#include "embedded/embedded_asset_table.h"
#include "lib/scheme_request.h"
#include "lib/startup.h"
#include "support/shell/in_process_runtime.h"
#include "support/temp_dir.h"

namespace orvane::lib {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// A table of plain texts that counts its decodes; a path mapped to "!" is
// listed but does not decode.
class CountingAssets final : public shell::EmbeddedAssets {
 public:
  // Maps each path to its text; the transparent comparator lets find take a string_view without
  // building a string.
  explicit CountingAssets(std::map<std::string, std::string, std::less<>> files) : files_(std::move(files)) {}

  void prepare_assets(shell::AppHandle&) const override {}
  // Unknown paths return before counting, so only listed paths count as decodes. A "!" entry is
  // counted but yields nothing.
  std::optional<Bytes> find_asset(std::string_view path) const override {
    auto found = files_.find(path);
    if (found == files_.end()) return std::nullopt;
    std::lock_guard lock(mutex_);
    ++decodes_[found->first];
    if (found->second == "!") return std::nullopt;
    return bytes_of(found->second);
  }
  // Lists every path with an empty span; only the names carry meaning here.
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> list_assets() const override {
    std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> out;
    for (const auto& [path, text] : files_) out.emplace_back(path, std::span<const std::uint8_t>());
    return out;
  }
  std::vector<std::string_view> script_hashes_for(std::string_view) const override { return {"'sha256-x'"}; }

  // operator[] adds a zero entry for a path never decoded, which is why decodes_ is mutable.
  int decodes(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return decodes_[path];
  }

 private:
  std::map<std::string, std::string, std::less<>> files_;
  mutable std::mutex mutex_;
  // Mutable so the const overrides can count under the mutex.
  mutable std::map<std::string, int> decodes_;
};

TEST(EmbeddedFileCache, DecodesAFileOnceAndServesCopiesAfterwards) {
  auto table = std::make_shared<CountingAssets>(std::map<std::string, std::string, std::less<>>{{"/a.js", "aaaa"}});
  EmbeddedFileCache cache(table);
  // Nothing is held until a file is decoded.
  EXPECT_EQ(cache.held_bytes(), 0u);

  EmbeddedFileCache::View decoding(cache, true);
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(decoding.find_asset("/a.js"), bytes_of("aaaa"));
  }
  // Three requests give one decode. The 4 held bytes are the length of "aaaa".
  EXPECT_EQ(table->decodes("/a.js"), 1);
  EXPECT_EQ(cache.held_bytes(), 4u);
  EXPECT_FALSE(decoding.missed());
  // Script hashes pass through from the table unchanged.
  EXPECT_EQ(decoding.script_hashes_for("/index.html"), table->script_hashes_for("/index.html"));
}

// The view that may not decode tells "not in the table" (an answer) from
// "not decoded yet" (a miss).
TEST(EmbeddedFileCache, AViewThatMayNotDecodeMissesOnlyFilesNotYetDecoded) {
  auto table = std::make_shared<CountingAssets>(
      std::map<std::string, std::string, std::less<>>{{"/a.js", "aaaa"}, {"/bad.js", "!"}});
  EmbeddedFileCache cache(table);

  struct Case {
    const char* path;
    std::optional<Bytes> answer;
    bool missed;
  };
  // Before any decode, a path not in the table answers nullopt without a miss, while a listed but
  // undecoded path answers nullopt with a miss.
  const std::vector<Case> before = {{"/absent.js", std::nullopt, false}, {"/a.js", std::nullopt, true}};
  for (const auto& c : before) {
    SCOPED_TRACE(c.path);
    EmbeddedFileCache::View held(cache, false);
    EXPECT_EQ(held.find_asset(c.path), c.answer);
    EXPECT_EQ(held.missed(), c.missed);
  }
  // Views that may not decode never call the table.
  EXPECT_EQ(table->decodes("/a.js"), 0);

  EmbeddedFileCache::View decoding(cache, true);
  ASSERT_TRUE(decoding.find_asset("/a.js"));
  EXPECT_FALSE(decoding.find_asset("/bad.js"));  // a stream that does not decode is not kept

  // After decoding, a held view serves /a.js. /bad.js is still a miss, because its failed decode
  // was not kept.
  EmbeddedFileCache::View held(cache, false);
  EXPECT_EQ(held.find_asset("/a.js"), bytes_of("aaaa"));
  EXPECT_FALSE(held.missed());
  EXPECT_EQ(held.find_asset("/bad.js"), std::nullopt);
  EXPECT_TRUE(held.missed());
}

TEST(EmbeddedFileCache, KeepsItsBoundByLettingTheLeastRecentlyServedFilesGo) {
  auto table = std::make_shared<CountingAssets>(std::map<std::string, std::string, std::less<>>{
      {"/a", "aaaa"}, {"/b", "bbbb"}, {"/c", "cccc"}, {"/big", "0123456789x"}});
  // A bound of 10 bytes holds two 4-byte files but not three.
  EmbeddedFileCache cache(table, 10);
  EmbeddedFileCache::View decoding(cache, true);

  decoding.find_asset("/a");
  decoding.find_asset("/b");
  decoding.find_asset("/a");  // now /b is the least recently served
  // Adding /c would make 12 bytes, over 10, so /b, the least recently served, is let go, leaving
  // /a and /c at 8.
  decoding.find_asset("/c");
  EXPECT_EQ(cache.held_bytes(), 8u);

  EmbeddedFileCache::View held(cache, false);
  held.find_asset("/a");
  held.find_asset("/c");
  EXPECT_FALSE(held.missed());
  held.find_asset("/b");
  EXPECT_TRUE(held.missed());

  // Larger than the whole bound: served, never kept, nothing else evicted.
  EXPECT_EQ(decoding.find_asset("/big"), bytes_of("0123456789x"));
  // /big is 11 bytes, over the bound, so each request decodes again (2 decodes) and held bytes
  // stay 8.
  EXPECT_EQ(decoding.find_asset("/big"), bytes_of("0123456789x"));
  EXPECT_EQ(table->decodes("/big"), 2);
  EXPECT_EQ(cache.held_bytes(), 8u);
}

TEST(EmbeddedFileCache, ThreadsDecodingTheSameFilesAgreeOnTheirBytes) {
  std::map<std::string, std::string, std::less<>> files;
  // Sixteen files of 100 to 115 bytes, 1720 in all, more than the 1000-byte bound, so eviction
  // runs while threads compete.
  for (int i = 0; i < 16; ++i) files["/f" + std::to_string(i)] = std::string(100 + i, static_cast<char>('a' + i));
  auto table = std::make_shared<CountingAssets>(files);
  EmbeddedFileCache cache(table, 1000);  // room for some of them only
  std::vector<std::thread> threads;
  threads.reserve(4);
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      EmbeddedFileCache::View decoding(cache, true);
      for (int round = 0; round < 200; ++round) {
        // Each thread steps through the files with stride t+1. For example, thread 3 touches only
        // /f0, /f4, /f8 and /f12, so the threads overlap on some files and not others.
        const auto& [path, text] = *std::next(files.begin(), (round * (t + 1)) % 16);
        // Counts any answer whose bytes differ from the file's text; a torn or mixed copy would
        // show up here.
        if (decoding.find_asset(path) != bytes_of(text)) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_LE(cache.held_bytes(), 1000u);
}

// The compiled-in table, recording on which threads it decodes.
class RecordingTable final : public shell::EmbeddedAssets {
 public:
  void prepare_assets(shell::AppHandle& app) const override { table_.prepare_assets(app); }
  // Records the thread before decoding, so every decode call is recorded.
  std::optional<Bytes> find_asset(std::string_view path) const override {
    {
      std::lock_guard lock(mutex_);
      threads_.insert(std::this_thread::get_id());
      ++decodes_;
    }
    return table_.find_asset(path);
  }
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> list_assets() const override {
    return table_.list_assets();
  }
  std::vector<std::string_view> script_hashes_for(std::string_view path) const override {
    return table_.script_hashes_for(path);
  }

  std::set<std::thread::id> threads() const {
    std::lock_guard lock(mutex_);
    return threads_;
  }
  int decodes() const {
    std::lock_guard lock(mutex_);
    return decodes_;
  }

 private:
  embedded::EmbeddedAssetTable table_ = embedded::compiled_in_table();
  mutable std::mutex mutex_;
  mutable std::set<std::thread::id> threads_;
  mutable int decodes_ = 0;
};

// Scheme requests of the embedded front end decode off the UI thread, and
// once a file is decoded its later requests get the same answer without a
// decode.
TEST(SchemeRequests, DecodeOffTheUiThreadAndOnceOnly) {
  testing::TempDir tmp;
  testing::InProcessRuntime::Options options;
  options.user_data_dir = tmp.path() / "data";
  options.home_dir = tmp.path() / "home";
  auto recording = std::make_shared<RecordingTable>();
  shell::AppContext context = config::build_app_context(embedded::compiled_in_table());
  // Replacing the context's assets makes the shell read embedded files through the recording
  // wrapper.
  context.assets = recording;
  testing::InProcessApp app(assemble_builder(), std::move(context), options);
  app.runtime().wait_ready();
  // Asks the UI thread for its own id, to compare with the decoding threads.
  const auto ui_thread = app.runtime().on_ui([] { return std::this_thread::get_id(); });

  // Includes a missing file and a route path alongside real files, so their answers must also
  // repeat unchanged.
  const std::vector<std::string> urls = {"orvane://localhost/",           "orvane://localhost/tenant.json",
                                         "orvane://localhost/app/",       "orvane://localhost/robots.txt",
                                         "orvane://localhost/missing.js", "orvane://localhost/pos/sales"};
  auto request = [&](const std::string& url) {
    shell::HttpRequest http;
    http.url = url;
    return app.runtime().request("main", "orvane", http).get();
  };
  std::vector<shell::HttpResponse> first;
  first.reserve(urls.size());
  for (const auto& url : urls) first.push_back(request(url));
  // The decode count after the first pass; the second pass must not raise it.
  const int decodes = recording->decodes();
  EXPECT_GT(decodes, 0);
  for (std::size_t i = 0; i < urls.size(); ++i) {
    SCOPED_TRACE(urls[i]);
    auto again = request(urls[i]);
    EXPECT_EQ(again.status, first[i].status);
    EXPECT_EQ(again.headers, first[i].headers);
    EXPECT_EQ(again.body, first[i].body);
  }
  EXPECT_EQ(recording->decodes(), decodes);
  // No decode may happen on the UI thread.
  EXPECT_FALSE(recording->threads().contains(ui_thread));
}

}  // namespace
}  // namespace orvane::lib
