/*
 * Tests how a request path is mapped onto the compiled-in asset table and how pages are rewritten
 * for a content security policy. resolve_embedded_file picks a file by falling back through
 * candidate names to the root index page. With a non-empty policy, a page gets fresh nonces in
 * place of its placeholders and a CSP built by compose_csp from the policy, the nonces and the
 * table's script hashes. Other files, and every file resolved without a policy, come back
 * byte-for-byte with no CSP. embedded_media_type maps a path's extension to a MIME type.
 */
#include "shell/embedded_resolver.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "embedded/embedded_asset_table.h"

namespace orvane::shell {
namespace {

// The policy has a style-src but no script-src, so composing it extends one directive and has to
// append the other.
const embedded::EmbeddedAssetTable kTable = embedded::compiled_in_table();
constexpr std::string_view kPolicy = "default-src 'self'; style-src 'self' 'unsafe-inline'; object-src 'none'";

std::string text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The value of the first `attribute="…"` at or after `after` in `html`.
std::string attribute_value(const std::string& html, const std::string& after, const std::string& attribute) {
  // Returns an empty string when either the anchor text or the attribute after it is missing.
  std::size_t at = html.find(after);
  if (at == std::string::npos) return {};
  at = html.find(attribute + "=\"", at);
  if (at == std::string::npos) return {};
  // Skips the attribute name, the '=' and the opening quote. For nonce that is 5 + 2 = 7
  // characters, so in <style nonce="ab"> the value starts at a and stops before the next quote,
  // giving ab.
  at += attribute.size() + 2;
  return html.substr(at, html.find('"', at) - at);
}

TEST(EmbeddedResolver, FallsBackInOrder) {
  struct Case {
    std::string request, expected;
  };
  // Each request lands on the exact path, the path plus .html, or the path's index.html. When none
  // of these exists it lands on the root /index.html, so a miss such as missing/page or x.js still
  // yields the root page.
  const std::vector<Case> cases = {
      {"native/setup", "/native/setup.html"},
      {"native/setup.html", "/native/setup.html"},
      {"native/setup/", "/native/setup.html"},  // one trailing "/" is ignored
      {"app", "/app/index.html"},
      {"app/", "/app/index.html"},
      {"app//", "/index.html"},  // only one
      {"receipt", "/receipt.html"},
      {"assets/app.js", "/assets/app.js"},
      {"assets/app.js/", "/assets/app.js"},
      {"", "/index.html"},
      {"index.html", "/index.html"},
      {"missing/page", "/index.html"},
      {"x.js", "/index.html"},
      {"Receipt", "/index.html"},  // lookups keep case
  };
  for (const Case& c : cases) {
    auto file = resolve_embedded_file(kTable, c.request, "");
    ASSERT_TRUE(file) << c.request;
    EXPECT_EQ(file->path, c.expected) << c.request;
    // With no policy the bytes must equal the stored asset of the path it landed on, so nothing is
    // rewritten.
    EXPECT_EQ(file->bytes, *kTable.find_asset(c.expected)) << c.request;
    // An empty policy means no CSP is produced at all.
    EXPECT_FALSE(file->csp) << c.request;
  }
}

TEST(EmbeddedResolver, NothingWithoutAnIndexPage) {
  const embedded::EmbeddedFile files[] = {*kTable.find_entry("/assets/app.js")};
  // A table holding only the script file. Exact lookups still work, but with no index page the
  // fallback has nothing to return, so the empty and the unknown request both give none.
  embedded::EmbeddedAssetTable table(files, {}, {});
  EXPECT_TRUE(resolve_embedded_file(table, "assets/app.js", kPolicy));
  EXPECT_FALSE(resolve_embedded_file(table, "", kPolicy));
  EXPECT_FALSE(resolve_embedded_file(table, "app", kPolicy));
}

TEST(EmbeddedResolver, OffersAMediaType) {
  struct Case {
    std::string path, mime;
  };
  // Extensions match regardless of case (B.HTM, x.JS). A leading-dot name, a dot that sits only in
  // a directory name, and an unknown extension all fall to application/octet-stream.
  const std::vector<Case> cases = {
      {"/index.html", "text/html"},
      {"/a/B.HTM", "text/html"},
      {"/assets/app.js", "text/javascript"},
      {"/x.JS", "text/javascript"},
      {"/assets/app.css", "text/css"},
      {"/tenant.json", "application/json"},
      {"/manifest.webmanifest", "application/manifest+json"},
      {"/icon.png", "image/png"},
      {"/og-image.jpg", "image/jpeg"},
      {"/mark.svg", "image/svg+xml"},
      {"/sitemap.xml", "text/xml"},
      {"/robots.txt", "text/plain"},
      {"/data.bin", "application/octet-stream"},
      {"/.hidden", "application/octet-stream"},
      {"/a.b/c", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(embedded_media_type(c.path), c.mime) << c.path;
  // A resolved file carries the media type of the path it landed on.
  EXPECT_EQ(resolve_embedded_file(kTable, "tenant.json", kPolicy)->mime_type, "application/json");
}

TEST(EmbeddedResolver, FreshNoncesPerResponseWithAPolicy) {
  auto first = resolve_embedded_file(kTable, "native/setup", kPolicy);
  auto second = resolve_embedded_file(kTable, "native/setup", kPolicy);
  ASSERT_TRUE(first && second);
  const std::string page = text(first->bytes);
  // Every placeholder of both kinds is replaced in the response.
  EXPECT_EQ(page.find(STYLE_NONCE_PLACEHOLDER), std::string::npos);
  EXPECT_EQ(page.find(SCRIPT_NONCE_PLACEHOLDER), std::string::npos);

  const std::string style_nonce = attribute_value(page, "<style", "nonce");
  const std::string script_nonce = attribute_value(page, "window.second", "nonce");
  EXPECT_EQ(style_nonce.size(), 32u);
  EXPECT_EQ(script_nonce.size(), 32u);
  // Style and script get distinct nonces, and a second response for the same page gets a new style
  // nonce.
  EXPECT_NE(style_nonce, script_nonce);
  EXPECT_NE(style_nonce, attribute_value(text(second->bytes), "<style", "nonce"));

  // Apart from the nonces the page is unchanged.
  std::string restored = page;
  // Putting the placeholders back must reproduce the stored page exactly, which shows that only
  // the nonces changed.
  restored.replace(restored.find(style_nonce), style_nonce.size(), STYLE_NONCE_PLACEHOLDER);
  restored.replace(restored.find(script_nonce), script_nonce.size(), SCRIPT_NONCE_PLACEHOLDER);
  EXPECT_EQ(restored, text(*kTable.find_asset("/native/setup.html")));

  // The configured style-src keeps its sources and gains the style nonce. script-src is absent, so
  // it is appended last: it copies default-src's 'self', then adds the script nonce and then every
  // hash script_hashes_for gives for the page.
  std::string expected = "default-src 'self'; style-src 'self' 'unsafe-inline' 'nonce-" + style_nonce +
                         "'; object-src 'none'; script-src 'self' 'nonce-" + script_nonce + "'";
  for (std::string_view hash : kTable.script_hashes_for("/native/setup.html")) expected += " " + std::string(hash);
  ASSERT_TRUE(first->csp);
  EXPECT_EQ(*first->csp, expected);
}

TEST(EmbeddedResolver, LeavesPagesAloneWithoutAPolicyAndOtherFilesAlways) {
  auto page = resolve_embedded_file(kTable, "receipt", "");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->bytes, *kTable.find_asset("/receipt.html"));
  // Without a policy, a page still contains its placeholder text untouched.
  EXPECT_NE(text(page->bytes).find(STYLE_NONCE_PLACEHOLDER), std::string::npos);
  EXPECT_FALSE(page->csp);

  auto script = resolve_embedded_file(kTable, "assets/app.js", kPolicy);
  ASSERT_TRUE(script);
  EXPECT_EQ(script->bytes, *kTable.find_asset("/assets/app.js"));
  // A script file is never rewritten and gets no CSP, even when a policy is given.
  EXPECT_FALSE(script->csp);
}

TEST(ComposeCsp, AddsNoncesAndHashesToTheRightDirectives) {
  struct Case {
    std::string configured, expected;
  };
  // compose_csp trims blanks and drops empty directives and a trailing ';'. It extends an existing
  // style-src or script-src, and appends a missing one with default-src's sources; when both are
  // appended, style-src comes first. In every case the hashes follow the script nonce. In the last
  // case script-src exists but is bare, so only style-src is appended.
  const std::vector<Case> cases = {
      {"script-src 'self'; style-src 'self'", "script-src 'self' 'nonce-B' 'sha256-h'; style-src 'self' 'nonce-A'"},
      {"  default-src 'self' ipc:;;  img-src data: ;",
       "default-src 'self' ipc:; img-src data:; style-src 'self' ipc: "
       "'nonce-A'; script-src 'self' ipc: 'nonce-B' 'sha256-h'"},
      {"object-src 'none'", "object-src 'none'; style-src 'nonce-A'; script-src 'nonce-B' 'sha256-h'"},
      {"upgrade-insecure-requests; script-src",
       "upgrade-insecure-requests; script-src 'nonce-B' 'sha256-h'; "
       "style-src 'nonce-A'"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(compose_csp(c.configured, "A", "B", {"'sha256-h'"}), c.expected) << c.configured;
}

}  // namespace
}  // namespace orvane::shell
