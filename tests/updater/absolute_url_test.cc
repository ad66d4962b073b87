/*
 * Checks check_absolute_url against a table of URLs. Every rejected URL must produce an error that
 * begins by quoting that URL.
 */
#include <gtest/gtest.h>

#include "updater/absolute_url.h"

namespace orvane::updater {
namespace {

TEST(AbsoluteUrl, Check) {
  struct Case {
    std::string_view url;
    bool valid;
  };
  // The rejected cases cover an empty string, a missing scheme, an unclosed IPv6 bracket, a port
  // above 65535 and a space in the host.
  const Case cases[] = {
      {"orvane://localhost/native/setup.html", true},
      {"http://localhost:5173", true},
      {"https://orvane.cloud/app-releases/latest.json", true},
      {"http://127.0.0.1:8080/feed?x=1", true},
      {"", false},
      {"/app-releases/latest.json", false},
      {"orvane.cloud/latest.json", false},
      {"http://[::1/feed", false},
      {"http://localhost:99999/", false},
      {"https://orvane cloud/", false},
  };
  for (const auto& c : cases) {
    auto checked = check_absolute_url(c.url);
    EXPECT_EQ(checked.ok(), c.valid) << c.url << (checked.ok() ? "" : ": " + checked.error());
    if (!checked.ok()) {
      EXPECT_TRUE(checked.error().starts_with("invalid URL `" + std::string(c.url) + "`: ")) << checked.error();
    }
  }
}

}  // namespace
}  // namespace orvane::updater
