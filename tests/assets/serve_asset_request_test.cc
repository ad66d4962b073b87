/*
 * Drives serve_asset_request through three layers: asset_request_path turning a URL into a decoded
 * relative path, serving with no store from a fake embedded resolver, and serving from a real
 * store whose active record names a pack folder. The embedded cases show the resolver falling back
 * to index.html, typed by the requested extension. The pack cases show that while a usable pack is
 * active, embedded files are not reached and paths with an extension that miss give 404. Links and
 * folders are never served. Every response is compared in full: status, headers and body.
 */
#include "assets/serve_asset_request.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <ostream>

#include "assets/asset_store.h"
#include "assets/shell_version.h"
#include "serve_asset_fixture.h"
#include "support/temp_dir.h"

namespace orvane::assets {
namespace {

using serve_test::expect_response;
using serve_test::fake_embedded;
using serve_test::IMMUTABLE;
using serve_test::not_found;
using serve_test::ok;

// Keys carry a leading "/" because fake_embedded looks them up that way. Several entries exist
// only to tell cases apart: "/a%41.js" proves a single decode, "/Assets/app.js" that the immutable
// prefix is case-sensitive, "/etc" that encoded leading slashes are trimmed, and the U+FFFD entry
// that ill-formed bytes are replaced before lookup.
const std::map<std::string, std::string> EMBEDDED_FILES = {
    {"/index.html", "embedded index"},
    {"/receipt.html", "embedded receipt"},
    {"/app/index.html", "embedded app"},
    {"/assets/app.js", "embedded app.js"},
    {"/Assets/app.js", "embedded Assets/app.js"},
    {"/app/assets/x.js", "embedded app/assets/x.js"},
    {"/a b.png", "png bytes"},
    {"/a%41.js", "literal percent"},
    {"/etc", "embedded etc"},
    {"/x.JS", "upper-case extension"},
    {"/data.unknownext", "unknown"},
    {"/.hidden", "hidden"},
    {"/\xEF\xBF\xBD.js", "replacement character"},
};

struct ServeCase {
  const char* label;
  std::string url;
  shell::HttpResponse expected;
};

// A plain GET with no headers or body; the method test shows that the other fields do not change
// the answer.
shell::HttpRequest get(std::string url) { return shell::HttpRequest{"GET", std::move(url), {}, {}}; }

struct RequestPathCase {
  const char* label;
  std::string url;
  std::string path;

  friend void PrintTo(const RequestPathCase& c, std::ostream* os) { *os << c.label; }
};

class AssetRequestPath : public ::testing::TestWithParam<RequestPathCase> {};

// The query and fragment are cut before decoding, so an encoded "?" stays in the name ("a%3Fb.js"
// gives "a?b.js"). Slashes are trimmed after decoding, so "%2F%2Fetc" gives "etc", but an encoded
// backslash is not trimmed. "%2541" decodes once to "%41", not to "A", and a "%" without two hex
// digits after it is kept as is.
TEST_P(AssetRequestPath, DecodesThePathOnceAndTrimsLeadingSlashes) {
  EXPECT_EQ(asset_request_path(GetParam().url), GetParam().path);
}

// U+FFFD as UTF-8.
#define FFFD "\xEF\xBF\xBD"

// Trace of the replacement counts: %C0 can never start a sequence, so "%C0%AF" gives two U+FFFD.
// %E0 must be followed by A0..BF, so in "%E0%80%AF" it stands alone and each of the three bytes is
// replaced. Likewise %ED needs 80..9F and %F4 needs 80..8F, giving three and four. A sequence that
// starts correctly but is cut short, as "%E2%82" before ".", gives a single U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Cases, AssetRequestPath,
    ::testing::Values(RequestPathCase{"empty", "orvane://localhost", "index.html"},
                      RequestPathCase{"only_slashes", "orvane://localhost///", "index.html"},
                      RequestPathCase{"query_and_fragment", "orvane://localhost/a/b.js?x=%2F#y", "a/b.js"},
                      RequestPathCase{"encoded_query_mark", "orvane://localhost/a%3Fb.js", "a?b.js"},
                      RequestPathCase{"encoded_leading_slashes", "orvane://localhost/%2F%2Fetc", "etc"},
                      RequestPathCase{"encoded_backslash_kept", "orvane://localhost/%5Cx", "\\x"},
                      RequestPathCase{"decoded_once", "orvane://localhost/a%2541.js", "a%41.js"},
                      RequestPathCase{"stray_percent_kept", "orvane://localhost/a%zz%2", "a%zz%2"},
                      RequestPathCase{"valid_utf8", "orvane://localhost/caf%C3%A9/%F0%9F%98%80",
                                      "caf\xC3\xA9/\xF0\x9F\x98\x80"},
                      // One U+FFFD per maximal ill-formed subsequence.
                      RequestPathCase{"invalid_byte", "orvane://localhost/%FF.js", FFFD ".js"},
                      RequestPathCase{"cut_sequence", "orvane://localhost/%E2%82.js", FFFD ".js"},
                      RequestPathCase{"cut_sequence_before_ascii", "orvane://localhost/%F0%9F%98a", FFFD "a"},
                      RequestPathCase{"overlong", "orvane://localhost/%C0%AF.js", FFFD FFFD ".js"},
                      RequestPathCase{"overlong_three_bytes", "orvane://localhost/%E0%80%AF", FFFD FFFD FFFD},
                      RequestPathCase{"surrogate", "orvane://localhost/%ED%A0%80.js", FFFD FFFD FFFD ".js"},
                      RequestPathCase{"above_unicode", "orvane://localhost/%F4%90%80%80", FFFD FFFD FFFD FFFD},
                      RequestPathCase{"lone_trail_bytes", "orvane://localhost/%80%BF", FFFD FFFD}),
    [](const ::testing::TestParamInfo<RequestPathCase>& info) { return std::string(info.param.label); });

#undef FFFD

class ServeEmbedded : public ::testing::TestWithParam<ServeCase> {};

// With a null store only the embedded resolver answers.
TEST_P(ServeEmbedded, AnswersFromTheEmbeddedFiles) {
  auto response = serve_asset_request(nullptr, fake_embedded(EMBEDDED_FILES), get(GetParam().url));
  expect_response(response, GetParam().expected);
}

// Traversal is judged after decoding: "..%2Fx" becomes "../x" and "%5C..%5Cx" uses backslashes as
// separators, so both give 404 instead of reaching the resolver, as does a drive prefix. The
// content type comes from the requested path, not from the file found: "/etc" and "/.hidden" have
// no extension and are served as text/html, and a missing "x.js" gets the embedded index body
// typed text/javascript. Only the exact lower-case "assets/" prefix at the start is cached as
// immutable.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServeEmbedded,
    ::testing::Values(
        ServeCase{"root", "orvane://localhost/", ok("text/html", "embedded index")},
        ServeCase{"empty_path", "orvane://localhost", ok("text/html", "embedded index")},
        ServeCase{"double_slash", "orvane://localhost//index.html", ok("text/html", "embedded index")},
        ServeCase{"query_ignored", "orvane://localhost/index.html?x=1", ok("text/html", "embedded index")},
        ServeCase{"fragment_ignored", "orvane://localhost/index.html#top", ok("text/html", "embedded index")},
        ServeCase{"parent_component", "orvane://localhost/../x", not_found()},
        ServeCase{"inner_parent_component", "orvane://localhost/a/../b", not_found()},
        ServeCase{"encoded_slash_parent", "orvane://localhost/..%2Fx", not_found()},
        ServeCase{"encoded_backslashes", "orvane://localhost/%5C..%5Cx", not_found()},
        ServeCase{"drive_prefix", "orvane://localhost/C:/x", not_found()},
        ServeCase{"encoded_leading_slash", "orvane://localhost/%2Fetc", ok("text/html", "embedded etc")},
        ServeCase{"encoded_space", "orvane://localhost/a%20b.png", ok("image/png", "png bytes")},
        ServeCase{"decoded_once", "orvane://localhost/a%2541.js", ok("text/javascript", "literal percent")},
        ServeCase{"invalid_utf8_replaced", "orvane://localhost/%FF.js", ok("text/javascript", "replacement character")},
        ServeCase{"assets_prefix_immutable", "orvane://localhost/assets/app.js",
                  ok("text/javascript", "embedded app.js", IMMUTABLE)},
        ServeCase{"assets_prefix_case_counts", "orvane://localhost/Assets/app.js",
                  ok("text/javascript", "embedded Assets/app.js")},
        ServeCase{"assets_not_at_start", "orvane://localhost/app/assets/x.js",
                  ok("text/javascript", "embedded app/assets/x.js")},
        ServeCase{"hidden_file_is_html", "orvane://localhost/.hidden", ok("text/html", "hidden")},
        ServeCase{"extension_case_ignored", "orvane://localhost/x.JS", ok("text/javascript", "upper-case extension")},
        ServeCase{"unknown_extension", "orvane://localhost/data.unknownext", ok("application/octet-stream", "unknown")},
        ServeCase{"html_suffix_lookup", "orvane://localhost/receipt", ok("text/html", "embedded receipt")},
        ServeCase{"folder_index_lookup", "orvane://localhost/app", ok("text/html", "embedded app")},
        ServeCase{"missing_script_gets_index_typed_by_request", "orvane://localhost/x.js",
                  ok("text/javascript", "embedded index")}),
    [](const ::testing::TestParamInfo<ServeCase>& info) { return std::string(info.param.label); });

// With no "/index.html" the resolver's last fallback misses, so both a missing script and a
// missing route give 404, while a present file is still served.
TEST(ServeEmbedded, WithoutAnIndexMissingPathsAreNotFound) {
  auto embedded = fake_embedded({{"/only.js", "only"}});
  expect_response(serve_asset_request(nullptr, embedded, get("orvane://localhost/x.js")), not_found());
  expect_response(serve_asset_request(nullptr, embedded, get("orvane://localhost/pos/sales")), not_found());
  expect_response(serve_asset_request(nullptr, embedded, get("orvane://localhost/only.js")),
                  ok("text/javascript", "only"));
}

// The method, a Range header and a request body are all ignored: HEAD, POST, PUT and OPTIONS get
// the same full response, body included, as the GET, with the query dropped as well.
TEST(ServeEmbedded, EveryMethodGetsTheSameAnswer) {
  auto embedded = fake_embedded(EMBEDDED_FILES);
  auto expected = serve_asset_request(nullptr, embedded, get("orvane://localhost/assets/app.js?v=1"));
  for (const char* method : {"HEAD", "POST", "PUT", "OPTIONS"}) {
    shell::HttpRequest request{method, "orvane://localhost/assets/app.js?v=1", {{"Range", "bytes=0-1"}}, {1, 2}};
    expect_response(serve_asset_request(nullptr, embedded, request), expected);
  }
}

// A pack folder in a real store, with a file outside it that links point at.
class ServePack : public ::testing::Test {
 protected:
  // Builds pack folder 7 with an index, a hashed script, a name with a space, an empty folder, and
  // a folder whose name has a .js extension. It also adds a file link and a folder link that point
  // at a file outside the pack, then makes the active record name versions/7.
  void SetUp() override {
    auto opened = AssetStore::open_at(data_.path());
    ASSERT_TRUE(opened.ok()) << opened.error();
    store_ = *opened;
    pack_ = store_->root() / "versions" / "7";
    write(pack_ / "index.html", "pack index");
    write(pack_ / "assets" / "app.js", "pack app.js");
    write(pack_ / "a b.png", "pack png");
    std::filesystem::create_directories(pack_ / "dir");
    std::filesystem::create_directories(pack_ / "folder.js");
    write(data_.path() / "outside" / "secret.js", "secret");
    std::filesystem::create_symlink(data_.path() / "outside" / "secret.js", pack_ / "link.js");
    std::filesystem::create_directory_symlink(data_.path() / "outside", pack_ / "linkdir");
    ASSERT_TRUE(store_->replace_active(ActiveAsset{7, "Build 7", "versions/7", std::string(SHELL_VERSION), {}}));
  }

  // Creates the parent folders first and writes in binary mode, so the served body matches the
  // text byte for byte.
  static void write(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  // Passes the store as a raw pointer; the fixture's shared_ptr keeps it alive for the call.
  shell::HttpResponse serve(const std::string& url) const {
    return serve_asset_request(store_.get(), fake_embedded(EMBEDDED_FILES), get(url));
  }

  testing::TempDir data_;
  std::shared_ptr<AssetStore> store_;
  std::filesystem::path pack_;
};

TEST_F(ServePack, AnswersFromTheActivePackOnly) {
  // With a pack active the embedded files are not consulted: receipt.html, which exists only
  // there, gives 404, and a route without an extension gets the pack index. A missing path with an
  // extension gives 404 instead of the index, and so does a folder whose name has one, while "dir"
  // falls back to the index. Links give 404 even though their targets exist, as does a path that
  // decodes to a ".." part.
  const ServeCase cases[] = {
      {"root", "orvane://localhost/", ok("text/html", "pack index")},
      {"hashed_script", "orvane://localhost/assets/app.js", ok("text/javascript", "pack app.js", IMMUTABLE)},
      {"encoded_space", "orvane://localhost/a%20b.png", ok("image/png", "pack png")},
      {"missing_script", "orvane://localhost/x.js", not_found()},
      {"missing_route", "orvane://localhost/pos/sales", ok("text/html", "pack index")},
      {"embedded_only_file", "orvane://localhost/receipt.html", not_found()},
      {"embedded_only_route", "orvane://localhost/receipt", ok("text/html", "pack index")},
      {"folder_without_extension", "orvane://localhost/dir", ok("text/html", "pack index")},
      {"folder_with_extension", "orvane://localhost/folder.js", not_found()},
      {"symbolic_link", "orvane://localhost/link.js", not_found()},
      {"through_linked_folder", "orvane://localhost/linkdir/secret.js", not_found()},
      {"parent_component", "orvane://localhost/../outside/secret.js", not_found()},
      {"encoded_parent", "orvane://localhost/..%2Foutside%2Fsecret.js", not_found()},
  };
  // All cases run in one test, so SCOPED_TRACE labels which one failed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    expect_response(serve(c.url), c.expected);
  }
}

TEST_F(ServePack, APackWithoutIndexFallsBackToTheEmbeddedFiles) {
  // Removing the pack's index makes the whole pack unusable, so requests fall through to the
  // embedded files, including the ".html" suffix lookup for "receipt".
  std::filesystem::remove(pack_ / "index.html");
  expect_response(serve("orvane://localhost/"), ok("text/html", "embedded index"));
  expect_response(serve("orvane://localhost/receipt"), ok("text/html", "embedded receipt"));
}

TEST_F(ServePack, NoActiveRecordServesTheEmbeddedFiles) {
  // Clearing the active record returns serving to the embedded files, with the immutable cache
  // header still decided by the path.
  ASSERT_TRUE(store_->replace_active(std::nullopt));
  expect_response(serve("orvane://localhost/assets/app.js"), ok("text/javascript", "embedded app.js", IMMUTABLE));
}

TEST_F(ServePack, AnIndexThatIsALinkIsNotServed) {
  std::filesystem::remove(pack_ / "index.html");
  write(pack_ / "real.html", "real");
  std::filesystem::create_symlink(pack_ / "real.html", pack_ / "index.html");
  // The folder still counts as usable, but its linked index is never served.
  expect_response(serve("orvane://localhost/"), not_found());
  // The rest of the pack is still served; only the linked index is refused.
  expect_response(serve("orvane://localhost/real.html"), ok("text/html", "real"));
}

}  // namespace
}  // namespace orvane::assets
