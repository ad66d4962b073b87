/*
 * Pins the pieces a reply is built from: the fixed content security policy, the lookup from
 * extension to media type, how an extension is read from a request path, and the headers set for
 * each path. Also pins the fixed 404 reply and build_response's refusal of headers it rejects.
 */
#include "assets/asset_response.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "serve_asset_fixture.h"
#include "shell/media_types.h"

namespace orvane::assets {
namespace {

using serve_test::bytes_of;
using serve_test::expect_response;
using serve_test::IMMUTABLE;
using serve_test::ok;

TEST(AssetCsp, IsTheFixedPolicyText) {
  // Compared as exact text, so any edit to the policy must be made here too.
  EXPECT_EQ(ASSET_CSP,
            "default-src 'self' ipc: http://ipc.localhost; "
            "connect-src 'self' ipc: http://ipc.localhost https://orvane.cloud wss://orvane.cloud "
            "ws://localhost:5173 http://localhost:5173; "
            "img-src 'self' asset: http://asset.localhost https://orvane.cloud data: blob:; "
            "style-src 'self' 'unsafe-inline' https://fonts.googleapis.com; "
            "font-src 'self' https://fonts.gstatic.com data:; "
            "script-src 'self' 'unsafe-inline' 'unsafe-eval'; "
            "media-src 'self' data: blob:; "
            "worker-src 'self' blob:;");
}

TEST(MediaTypes, FrontEndExtensionsAndCommonOnes) {
  const std::pair<std::string, std::string> cases[] = {
      {"html", "text/html"},
      {"htm", "text/html"},
      {"js", "text/javascript"},
      {"css", "text/css"},
      {"json", "application/json"},
      {"webmanifest", "application/manifest+json"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"svg", "image/svg+xml"},
      {"xml", "text/xml"},
      {"txt", "text/plain"},
      {"JS", "text/javascript"},
      {"Html", "text/html"},
      {"woff2", "font/woff2"},
      {"pdf", "application/pdf"},
      {"wasm", "application/wasm"},
      {"nosuchext", "application/octet-stream"},
      {"", "application/octet-stream"},
  };
  // Lookup ignores letter case; media_type_or_fallback turns any miss, including an empty
  // extension, into application/octet-stream, while lookup_media_type reports the miss as nullopt.
  for (const auto& [ext, type] : cases) EXPECT_EQ(shell::media_type_or_fallback(ext), type) << ext;
  EXPECT_EQ(shell::lookup_media_type("nosuchext"), std::nullopt);
}

// The extension is read from the last component, split on "/" or "\\", skipping that component's
// first character. So ".hidden" has none and "a." has an empty one. "a.b/c" has none because its
// dot sits in an earlier component, and a trailing "/" is ignored, so "a.js/" gives "js".
TEST(RequestPathExtension, LastComponentAfterItsFirstCharacter) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"a.js", "js"},
      {"x.tar.gz", "gz"},
      {"a.b/c", std::nullopt},
      {".hidden", std::nullopt},
      {"a.js/", "js"},
      {"dir/.env", std::nullopt},
      {"a.", ""},
      {"a\\b.css", "css"},
      {"index.html", "html"},
      {"pos/sales", std::nullopt},
  };
  for (const auto& [path, ext] : cases) {
    auto actual = request_path_extension(path);
    // Copies the returned value into a std::string so it can be compared with the expected
    // optional string; nullopt compares equal to nullopt.
    EXPECT_EQ(actual ? std::optional<std::string>(std::string(*actual)) : std::nullopt, ext) << path;
  }
}

// A path with no extension, such as "native/setup", is served as text/html with the policy header.
// Extension case is ignored, and immutable caching needs the lower-case "assets/" prefix, so
// "Assets/app.js" gets no-cache.
TEST(AssetResponse, TypesCachesAndProtectsByPath) {
  const std::pair<std::string, shell::HttpResponse> cases[] = {
      {"index.html", ok("text/html", "body")},
      {"native/setup", ok("text/html", "body")},
      {"assets/index-3f2a.js", ok("text/javascript", "body", IMMUTABLE)},
      {"assets/style.CSS", ok("text/css", "body", IMMUTABLE)},
      {"Assets/app.js", ok("text/javascript", "body")},
      {"tenant.json", ok("application/json", "body")},
      {"feed.xml", ok("text/xml", "body")},
      {"blob.weird", ok("application/octet-stream", "body")},
      {"assets/page.htm", ok("text/html", "body", IMMUTABLE)},
  };
  for (const auto& [path, expected] : cases) {
    SCOPED_TRACE(path);
    expect_response(asset_response(bytes_of("body"), path), expected);
  }
}

TEST(AssetResponse, ContentLengthCountsBytes) {
  // A non-HTML reply has four headers and no policy header; Content-Length sits second and counts
  // all 70000 bytes in decimal.
  auto response = asset_response(std::vector<std::uint8_t>(70000, 'x'), "big.bin");
  ASSERT_EQ(response.headers.size(), 4u);
  EXPECT_EQ(response.headers[1], (shell::Header{"Content-Length", "70000"}));
  EXPECT_EQ(response.body.size(), 70000u);
}

TEST(NotFoundResponse, CarriesOnlyItsContentType) {
  auto response = not_found_response();
  EXPECT_EQ(response.status, 404);
  EXPECT_EQ(response.headers, (std::vector<shell::Header>{{"Content-Type", "text/plain; charset=utf-8"}}));
  EXPECT_EQ(serve_test::text_of(response.body), "Not found");
}

TEST(BuildResponse, RefusedHeaderGivesTheEmpty500) {
  // Each refused set holds one bad header: a CR LF in a value, a NUL in a value, a space in a
  // name, or an empty name. The 11-byte string is "text/html", a NUL, then "x". Any one of these
  // turns the whole reply into a bare 500.
  const std::vector<shell::Header> refused[] = {
      {{"Content-Type", "text/html\r\nSet-Cookie: a=b"}},
      {{"Content-Type", std::string("text/html\0x", 11)}},
      {{"Bad Name", "x"}},
      {{"", "x"}},
  };
  for (const auto& headers : refused) {
    auto response = build_response(200, headers, bytes_of("body"));
    EXPECT_EQ(response.status, 500);
    EXPECT_TRUE(response.headers.empty());
    EXPECT_TRUE(response.body.empty());
  }
  // Tabs and non-ASCII bytes in values are allowed, and both headers are kept.
  auto accepted = build_response(200, {{"X-Tab", "a\tb"}, {"X-Utf8", "caf\xC3\xA9"}}, bytes_of("body"));
  EXPECT_EQ(accepted.status, 200);
  EXPECT_EQ(accepted.headers.size(), 2u);
}

}  // namespace
}  // namespace orvane::assets
