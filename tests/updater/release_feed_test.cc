/*
 * Tests how the updater reads a release feed. read_release_feed parses JSON against the running
 * version, 1.0.4 in every case here, and gives an error, no release, or a release with version,
 * url, signature, notes and date. compare_semver decides whether a feed version is newer,
 * target_keys names the platform entries to try in order, and parse_rfc3339 reads pub_date.
 * Expected errors are matched as prefixes.
 */
#include "updater/release_feed.h"

#include <gtest/gtest.h>

#include <array>
#include <compare>
#include <optional>
#include <ostream>
#include <string>

#include "updater/semver.h"
#include "updater/semver_order.h"

namespace orvane::updater {
namespace {

// Text that fails to parse records a test failure and gives a default SemVer, so the test can
// carry on.
shell::SemVer version(std::string_view text) {
  auto parsed = parse_semver(text);
  EXPECT_TRUE(parsed) << parsed.error();
  return parsed ? *parsed : shell::SemVer{};
}

struct OrderCase {
  std::string a, b;
  std::strong_ordering expected;
  friend void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.a << " vs " << c.b; }
};

class SemverOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(SemverOrder, ComparesByPrecedence) {
  const OrderCase& c = GetParam();
  EXPECT_TRUE(compare_semver(version(c.a), version(c.b)) == c.expected);
  // Swapping the arguments must reverse the result: 0 <=> expected turns less into greater and
  // leaves equal as equal.
  EXPECT_TRUE(compare_semver(version(c.b), version(c.a)) == 0 <=> c.expected);
}

// Numbers compare numerically, so 10 beats 9. A pre-release sorts below its release, and a shorter
// identifier list sorts below a longer one that starts the same way. Numeric identifiers sort
// below alphanumeric ones, alphanumeric ones compare as text (rc above beta), and build metadata
// after '+' never changes the order.
INSTANTIATE_TEST_SUITE_P(Cases, SemverOrder,
                         ::testing::Values(OrderCase{"1.0.4", "1.0.4", std::strong_ordering::equal},
                                           OrderCase{"1.0.5", "1.0.4", std::strong_ordering::greater},
                                           OrderCase{"1.0.10", "1.0.9", std::strong_ordering::greater},
                                           OrderCase{"2.0.0", "1.99.99", std::strong_ordering::greater},
                                           OrderCase{"1.0.4-rc.1", "1.0.4", std::strong_ordering::less},
                                           OrderCase{"1.0.5-beta.1", "1.0.4", std::strong_ordering::greater},
                                           OrderCase{"1.0.0-alpha", "1.0.0-alpha.1", std::strong_ordering::less},
                                           OrderCase{"1.0.0-alpha.1", "1.0.0-alpha.beta", std::strong_ordering::less},
                                           OrderCase{"1.0.0-beta.2", "1.0.0-beta.11", std::strong_ordering::less},
                                           OrderCase{"1.0.0-rc.1", "1.0.0-beta.11", std::strong_ordering::greater},
                                           OrderCase{"1.0.4+b", "1.0.4+a", std::strong_ordering::equal},
                                           OrderCase{"1.0.4+build.7", "1.0.4", std::strong_ordering::equal},
                                           OrderCase{"1.0.5+build.1", "1.0.4+build.9", std::strong_ordering::greater},
                                           OrderCase{"1.0.4-rc.1+b", "1.0.4-rc.1", std::strong_ordering::equal}));

// "linux-x86_64" on x86_64, "linux-aarch64" on aarch64.
const std::string kOsArch = "linux-" + std::string(ARCH_WORD);

// The package-kind key comes first, so it is tried before the bare os-arch key.
TEST(TargetKeys, NameThisPlatformAndItsPackageKind) {
  EXPECT_EQ(target_keys(), (std::array<std::string, 2>{kOsArch + "-deb", kOsArch}));
#if defined(__x86_64__)
  EXPECT_EQ(target_keys(), (std::array<std::string, 2>{"linux-x86_64-deb", "linux-x86_64"}));
#endif
}

// The bare key comes before the -deb key in the text, so choosing the deb entry shows that the
// choice follows target_keys order, not JSON order.
const std::string kPlatformsBoth =
    R"({"version":"1.2.0","notes":"Fixes","pub_date":"2025-11-20T14:00:00Z","platforms":{")" + kOsArch +
    R"(":{"url":"https://h/plain.deb","signature":"sigplain"},")" + kOsArch +
    R"(-deb":{"url":"https://h/pkg.deb","signature":"sigdeb"}}})";

struct FeedCase {
  std::string name;
  std::string body;
  // none: no release expected (when `error` is empty too)
  std::optional<std::string> version;
  std::string url;
  std::string signature;
  std::string error;  // a prefix of the expected error text
  friend void PrintTo(const FeedCase& c, std::ostream* os) { *os << c.name; }
};

class ReleaseFeed : public ::testing::TestWithParam<FeedCase> {};

// There are three outcomes: an error whose start must match, success with no release, or a release
// whose fields are compared.
TEST_P(ReleaseFeed, ChoosesTheReleaseOrNamesTheFault) {
  const FeedCase& c = GetParam();
  auto release = read_release_feed(c.body, version("1.0.4"));
  if (!c.error.empty()) {
    ASSERT_FALSE(release);
    EXPECT_EQ(release.error().substr(0, c.error.size()), c.error) << release.error();
    return;
  }
  ASSERT_TRUE(release) << release.error();
  // The success value is an optional; empty means the feed is valid but offers nothing newer.
  ASSERT_EQ(release->has_value(), c.version.has_value());
  if (!c.version) return;
  EXPECT_EQ((*release)->version, *c.version);
  EXPECT_EQ((*release)->url, c.url);
  EXPECT_EQ((*release)->signature, c.signature);
}

// Against 1.0.4, 1.0.5-beta.1 is newer because its core version is higher, 1.0.4-rc.1 is older,
// and 1.0.4+build.7 ties, so only the first yields a release. Keys that are not target keys are
// never chosen, yet an entry without a signature fails the whole feed whatever its key. A
// top-level url and signature serve when there is no platforms object, and name can stand in for
// version.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReleaseFeed,
    ::testing::Values(
        FeedCase{"deb_key_first", kPlatformsBoth, "1.2.0", "https://h/pkg.deb", "sigdeb", ""},
        FeedCase{"plain_key_alone",
                 R"({"version":"1.0.5","platforms":{")" + kOsArch + R"(":{"url":"https://h/a.deb","signature":"s"}}})",
                 "1.0.5", "https://h/a.deb", "s", ""},
        FeedCase{
            "other_kind_alone_refused",
            R"({"version":"1.0.5","platforms":{")" + kOsArch + R"(-rpm":{"url":"https://h/a.rpm","signature":"s"}}})",
            std::nullopt, "", "",
            "None of the fallback platforms `[\"" + kOsArch + "-deb\", \"" + kOsArch +
                "\"]` were found in the response `platforms` object"},
        FeedCase{"windows_keys_alone_refused",
                 R"({"version":"1.0.5","platforms":{"windows-x86_64-nsis":{"url":"https://h/a.exe","signature":"s"},)"
                 R"("windows-x86_64":{"url":"https://h/a.exe","signature":"s"}}})",
                 std::nullopt, "", "", "None of the fallback platforms"},
        FeedCase{"top_level_url", R"({"version":"1.0.5","url":"https://h/t.exe","signature":"top"})", "1.0.5",
                 "https://h/t.exe", "top", ""},
        FeedCase{"name_in_place_of_version", R"({"name":"v1.0.6","url":"u","signature":"s"})", "1.0.6", "u", "s", ""},
        FeedCase{"leading_v_dropped", R"({"version":"vv1.2.0","url":"u","signature":"s"})", "1.2.0", "u", "s", ""},
        FeedCase{"pre_release_of_next_is_release", R"({"version":"1.0.5-beta.1","url":"u","signature":"s"})",
                 "1.0.5-beta.1", "u", "s", ""},
        FeedCase{"same_version_no_release", R"({"version":"1.0.4","url":"u","signature":"s"})", std::nullopt, "", "",
                 ""},
        FeedCase{"older_no_release", R"({"version":"1.0.3","url":"u","signature":"s"})", std::nullopt, "", "", ""},
        FeedCase{"pre_release_of_current_no_release", R"({"version":"1.0.4-rc.1","url":"u","signature":"s"})",
                 std::nullopt, "", "", ""},
        FeedCase{"build_of_current_no_release", R"({"version":"1.0.4+build.7","url":"u","signature":"s"})",
                 std::nullopt, "", "", ""},
        FeedCase{"build_of_next_is_release", R"({"version":"1.0.5+build.7","url":"u","signature":"s"})",
                 "1.0.5+build.7", "u", "s", ""},
        FeedCase{"url_missing", R"({"version":"1.0.5","signature":"s"})", std::nullopt, "", "",
                 "the `url` field was not set on the updater response"},
        FeedCase{"signature_missing", R"({"version":"1.0.5","url":"u"})", std::nullopt, "", "",
                 "the `signature` field was not set on the updater response"},
        FeedCase{"entry_without_signature_fails_whatever_its_key",
                 R"({"version":"1.0.5","platforms":{"windows-x86_64":{"url":"u"},")" + kOsArch +
                     R"(":{"url":"u","signature":"s"}}})",
                 std::nullopt, "", "", "missing field `signature`"},
        FeedCase{"key_given_twice", R"({"version":"1.0.5","version":"1.0.6","url":"u","signature":"s"})", std::nullopt,
                 "", "", "duplicate field `version`"},
        FeedCase{"bad_pub_date", R"({"version":"1.0.5","pub_date":"yesterday","url":"u","signature":"s"})",
                 std::nullopt, "", "", "invalid value for `pub_date`: "}));

// Text that is not JSON gives an error, not an empty release.
TEST(ReleaseFeedText, NotJsonIsAnError) { EXPECT_FALSE(read_release_feed("<html>", version("1.0.4"))); }

// notes and date are optional: kPlatformsBoth has both, the bare feed has neither, and leaving
// them out is not an error.
TEST(ReleaseFeedText, KeepsNotesAndDateAndMayLackThem) {
  auto full = read_release_feed(kPlatformsBoth, version("1.0.4"));
  ASSERT_TRUE(full && *full);
  EXPECT_EQ((*full)->notes, "Fixes");
  ASSERT_TRUE((*full)->date);
  EXPECT_EQ((*full)->date->hour, 14);
  auto bare = read_release_feed(R"({"version":"1.0.5","url":"u","signature":"s"})", version("1.0.4"));
  ASSERT_TRUE(bare && *bare);
  EXPECT_FALSE((*bare)->notes);
  EXPECT_FALSE((*bare)->date);
}

struct DateCase {
  std::string text;
  bool ok;
  ReleaseDate expected;
  friend void PrintTo(const DateCase& c, std::ostream* os) { *os << c.text; }
};

class Rfc3339 : public ::testing::TestWithParam<DateCase> {};

// A failed parse is checked only for failure; a successful one is compared field by field, with
// the offset in signed seconds.
TEST_P(Rfc3339, ReadsThePartsAndOffset) {
  const DateCase& c = GetParam();
  auto date = parse_rfc3339(c.text);
  ASSERT_EQ(static_cast<bool>(date), c.ok) << (date ? "" : date.error());
  if (!c.ok) return;
  EXPECT_EQ(date->year, c.expected.year);
  EXPECT_EQ(date->month, c.expected.month);
  EXPECT_EQ(date->day, c.expected.day);
  EXPECT_EQ(date->hour, c.expected.hour);
  EXPECT_EQ(date->minute, c.expected.minute);
  EXPECT_EQ(date->second, c.expected.second);
  EXPECT_EQ(date->nanosecond, c.expected.nanosecond);
  EXPECT_EQ(date->offset_seconds, c.expected.offset_seconds);
}

// Offsets become seconds: +03:00 is 3 × 3600 = 10800, and -01:30 is -(3600 + 1800) = -5400. The
// fraction is scaled to nanoseconds, so .250 gives 250000000 and twelve digits give 123456789. A
// lowercase t separator is accepted. Refused inputs are February 29 in a non-leap year, a missing
// offset, hour 24, text after the offset, and empty input.
INSTANTIATE_TEST_SUITE_P(
    Cases, Rfc3339,
    ::testing::Values(DateCase{"2025-11-20T14:00:00Z", true, {2025, 11, 20, 14, 0, 0, 0, 0}},
                      DateCase{"2025-03-07T09:05:02.250+03:00", true, {2025, 3, 7, 9, 5, 2, 250000000, 10800}},
                      DateCase{
                          "2024-02-29t00:00:00.123456789123-01:30", true, {2024, 2, 29, 0, 0, 0, 123456789, -5400}},
                      DateCase{"2025-02-29T00:00:00Z", false, {}}, DateCase{"2025-11-20T14:00:00", false, {}},
                      DateCase{"2025-11-20T24:00:00Z", false, {}}, DateCase{"2025-11-20T14:00:00Zjunk", false, {}},
                      DateCase{"", false, {}}));

}  // namespace
}  // namespace orvane::updater
