/*
 * Runs parse_semver over a table of accepted strings and over a table of malformed ones. Each
 * accepted string must yield the expected numeric fields, pre-release and build parts, and
 * format_semver must give back the exact input text. Each malformed string must be refused with an
 * error that begins with "invalid version `".
 */
#include <gtest/gtest.h>

#include "updater/semver.h"

namespace orvane::updater {
namespace {

// One accepted input and the fields parse_semver must yield from it; an empty pre_release or build
// means that part is absent.
struct Valid {
  std::string_view text;
  std::uint64_t major, minor, patch;
  std::string_view pre_release, build;
};

TEST(Semver, ParsesValidVersions) {
  // The last case is the largest value a uint64 holds, so major must keep the full 64-bit range
  // without overflowing.
  const Valid cases[] = {
      {"1.0.4", 1, 0, 4, "", ""},
      {"0.0.0", 0, 0, 0, "", ""},
      {"10.20.30", 10, 20, 30, "", ""},
      {"1.0.5-beta.1", 1, 0, 5, "beta.1", ""},
      {"1.0.4-rc.1+build.7", 1, 0, 4, "rc.1", "build.7"},
      {"1.2.3-alpha-1.0a", 1, 2, 3, "alpha-1.0a", ""},
      {"1.2.3+001.exp-sha.5114f85", 1, 2, 3, "", "001.exp-sha.5114f85"},
      {"18446744073709551615.0.0", 18446744073709551615u, 0, 0, "", ""},
  };
  for (const auto& c : cases) {
    auto version = parse_semver(c.text);
    ASSERT_TRUE(version.ok()) << c.text << ": " << version.error();
    EXPECT_EQ(version->major, c.major) << c.text;
    EXPECT_EQ(version->minor, c.minor) << c.text;
    EXPECT_EQ(version->patch, c.patch) << c.text;
    EXPECT_EQ(version->pre_release, c.pre_release) << c.text;
    EXPECT_EQ(version->build, c.build) << c.text;
    // Formatting must give back the input byte for byte, so parsing may not normalise any part.
    EXPECT_EQ(format_semver(*version), c.text);
  }
}

TEST(Semver, RefusesInvalidVersions) {
  // Leading zeros, empty identifiers, whitespace, a "v" prefix, a second "+" and one past the
  // uint64 maximum must all fail.
  const std::string_view cases[] = {
      "",           "1",
      "1.0",        "1.0.4.1",
      "v1.0.4",     " 1.0.4",
      "1.0.4 ",     "01.0.4",
      "1.00.4",     "1.0.04",
      "1..4",       "1.0.",
      "1.0.4-",     "1.0.4+",
      "1.0.4-01",   "1.0.4-rc..1",
      "1.0.4-rc.",  "1.0.4+a+b",
      "1.0.4-rc_1", "1.-1.4",
      "a.b.c",      "18446744073709551616.0.0",
  };
  for (std::string_view text : cases) {
    auto version = parse_semver(text);
    EXPECT_FALSE(version.ok()) << "accepted `" << text << "`";
    if (!version.ok()) {
      EXPECT_TRUE(version.error().starts_with("invalid version `")) << version.error();
    }
  }
}

}  // namespace
}  // namespace orvane::updater
