/*
 * Pins which relative paths sanitize_relative_path accepts and how it rewrites them, and how
 * version_dir_name takes the last part of such a path. Accepted paths come back with forward
 * slashes and without "." parts or doubled or trailing separators. Empty, rooted, drive-prefixed,
 * NUL-holding or ".."-holding paths are refused, while dots or a colon inside a name are kept.
 */
#include "assets/relative_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "support/printable.h"

namespace orvane::assets {
namespace {

struct PathCase {
  std::string input;
  std::optional<std::string> sanitized;

  // Inputs are printed through testing::printable, as one case holds a NUL byte.
  friend void PrintTo(const PathCase& c, std::ostream* os) { *os << testing::printable(c.input); }
};

class SanitizeRelativePath : public ::testing::TestWithParam<PathCase> {};

TEST_P(SanitizeRelativePath, KeepsOnlyPlainNames) {
  const PathCase& c = GetParam();
  std::optional<std::filesystem::path> sanitized = sanitize_relative_path(c.input);
  if (c.sanitized) {
    ASSERT_TRUE(sanitized.has_value()) << c.input;
    EXPECT_EQ(sanitized->generic_string(), *c.sanitized);
    // Whatever the rewrite, no accepted path may keep a ".." component.
    for (const auto& component : *sanitized) EXPECT_NE(component, "..");
  } else {
    // The streamed message runs only when the check fails, that is when sanitized holds a value,
    // so the dereference is reached only then.
    EXPECT_FALSE(sanitized.has_value()) << c.input << " gave " << sanitized->string();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SanitizeRelativePath,
    ::testing::Values(PathCase{"versions/12", "versions/12"}, PathCase{"a/./b", "a/b"}, PathCase{"a//b", "a/b"},
                      PathCase{"./a", "a"}, PathCase{"a/b/", "a/b"}, PathCase{"a\\b", "a/b"},
                      PathCase{"versions\\\\12\\.\\", "versions/12"}, PathCase{"a b.png", "a b.png"},
                      PathCase{".hidden", ".hidden"}, PathCase{"a..b/c", "a..b/c"}, PathCase{"a/C:b", "a/C:b"},
                      PathCase{"", std::nullopt}, PathCase{".", std::nullopt}, PathCase{"./", std::nullopt},
                      PathCase{"/a", std::nullopt}, PathCase{"//a", std::nullopt}, PathCase{"\\a", std::nullopt},
                      PathCase{"\\\\server\\share\\a", std::nullopt}, PathCase{"../a", std::nullopt},
                      PathCase{"a/../b", std::nullopt}, PathCase{"a/..", std::nullopt},
                      PathCase{"a\\..\\b", std::nullopt}, PathCase{"C:a", std::nullopt}, PathCase{"c:/a", std::nullopt},
                      PathCase{"C:", std::nullopt}, PathCase{std::string("a\0b", 3), std::nullopt}));

// A trailing backslash is ignored, so "versions\\7\\" gives "7", and a path the sanitizer would
// refuse gives nullopt.
TEST(VersionDirName, IsTheLastComponentOfAVettedDir) {
  EXPECT_EQ(version_dir_name("versions/12"), "12");
  EXPECT_EQ(version_dir_name("versions\\7\\"), "7");
  EXPECT_EQ(version_dir_name("12"), "12");
  EXPECT_EQ(version_dir_name("versions/../12"), std::nullopt);
  EXPECT_EQ(version_dir_name(""), std::nullopt);
}

}  // namespace
}  // namespace orvane::assets
