// Shared pieces of the scheme-handler tests: expected responses and a fake of
// the shell's embedded-file resolver.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset_response.h"
#include "assets/serve_asset_request.h"
#include "shell/http.h"

namespace orvane::assets::serve_test {

inline std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

inline std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

inline constexpr std::string_view NO_CACHE = "no-cache, must-revalidate";
inline constexpr std::string_view IMMUTABLE = "public, max-age=31536000, immutable";

// The expected 200 response: headers in the handler's order.
inline shell::HttpResponse ok(std::string_view type, std::string_view body, std::string_view cache = NO_CACHE) {
  shell::HttpResponse response{200, {}, bytes_of(body)};
  response.headers = {{"Content-Type", std::string(type)},
                      {"Content-Length", std::to_string(body.size())},
                      {"Cache-Control", std::string(cache)},
                      {"X-Content-Type-Options", "nosniff"}};
  if (type == "text/html") response.headers.emplace_back("Content-Security-Policy", std::string(ASSET_CSP));
  return response;
}

inline shell::HttpResponse not_found() {
  return {404, {{"Content-Type", "text/plain; charset=utf-8"}}, bytes_of("Not found")};
}

// Answers like the shell's resolver: P, P.html, P/index.html, then
// index.html, each with a leading "/"; one trailing "/" of P is ignored.
inline EmbeddedLookup fake_embedded(std::map<std::string, std::string> files) {
  return [files = std::move(files)](std::string_view path) -> std::optional<std::vector<std::uint8_t>> {
    std::string p(path);
    if (p.ends_with('/')) p.pop_back();
    for (const auto& key : {"/" + p, "/" + p + ".html", "/" + p + "/index.html", std::string("/index.html")}) {
      if (auto it = files.find(key); it != files.end()) return bytes_of(it->second);
    }
    return std::nullopt;
  };
}

inline void expect_response(const shell::HttpResponse& actual, const shell::HttpResponse& expected) {
  EXPECT_EQ(actual.status, expected.status);
  EXPECT_EQ(actual.headers, expected.headers);
  EXPECT_EQ(text_of(actual.body), text_of(expected.body));
}

}  // namespace orvane::assets::serve_test
