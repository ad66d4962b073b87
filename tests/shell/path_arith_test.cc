/*
 * Table tests of the path helpers against POSIX-style results. normalize collapses slashes and "."
 * and folds ".." into the name before it. dirname and basename work on the raw text once trailing
 * slashes are gone. join and resolve combine several parts.
 */
#include "shell/path_arith.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::shell::path_arith {
namespace {

// One row: a path and what normalize, dirname, basename and extname should give. is_absolute is
// checked against a leading slash instead.
struct OnePath {
  std::string path;
  std::string normalized;
  std::string dir;
  std::string base;
  std::string ext;
};

TEST(PathArith, SplitsAndNormalizesOnePath) {
  // dirname keeps the text unnormalized: "a//b///c" gives "a//b". extname starts at the last dot
  // of the base, unless that dot begins the base: ".profile" gives "", ".profile.bak" gives
  // ".bak", "..." gives ".".
  const std::vector<OnePath> cases = {
      {"", ".", ".", "", ""},
      {"/", "/", "/", "", ""},
      {"//", "/", "/", "", ""},
      {".", ".", ".", ".", ""},
      {"..", "..", ".", "..", ""},
      {"a", "a", ".", "a", ""},
      {"a/", "a", ".", "a", ""},
      {"/a", "/a", "/", "a", ""},
      {"/a/b/", "/a/b", "/a", "b", ""},
      {"a//b///c", "a/b/c", "a//b", "c", ""},
      {"./a/./b/.", "a/b", "./a/./b", ".", ""},
      {"a/../..", "..", "a/..", "..", ""},
      {"../a/../../b", "../../b", "../a/../..", "b", ""},
      {"/../a/..", "/", "/../a", "..", ""},
      {"/x/report.tar.gz", "/x/report.tar.gz", "/x", "report.tar.gz", ".gz"},
      {"/x/.profile", "/x/.profile", "/x", ".profile", ""},
      {"/x/.profile.bak", "/x/.profile.bak", "/x", ".profile.bak", ".bak"},
      {"name.", "name.", ".", "name.", "."},
      {"...", "...", ".", "...", "."},
      {"/dir.d/file", "/dir.d/file", "/dir.d", "file", ""},
      {"résumé/été.txt", "résumé/été.txt", "résumé", "été.txt", ".txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.path + "\"");
    EXPECT_EQ(normalize(c.path), c.normalized);
    EXPECT_EQ(dirname(c.path), c.dir);
    EXPECT_EQ(basename(c.path), c.base);
    EXPECT_EQ(extname(c.path), c.ext);
    // Must match a leading '/' in every row, "//" included.
    EXPECT_EQ(is_absolute(c.path), c.path.starts_with('/'));
  }
}

// The suffix is cut from the base, after trailing slashes go, only when something remains:
// "/x/.pdf" with ".pdf" stays ".pdf", and "pdf" without its dot leaves "report.".
TEST(PathArith, BasenameTakesOffASuffixThatLeavesSomething) {
  EXPECT_EQ(basename("/x/report.pdf", ".pdf"), "report");
  EXPECT_EQ(basename("/x/report.pdf/", "pdf"), "report.");
  EXPECT_EQ(basename("/x/.pdf", ".pdf"), ".pdf");
  EXPECT_EQ(basename("/x/report.pdf", ".txt"), "report.pdf");
}

struct ManyPaths {
  std::vector<std::string> parts;
  std::string joined;
  // resolve restarts at any part that begins with '/' ("a", "/b" gives "/b"), while join just
  // appends it ("a/b"). A ".." above the root stays at "/".
  std::string resolved;  // from /home/u
};

TEST(PathArith, JoinsAndResolvesSeveralParts) {
  const std::vector<ManyPaths> cases = {
      {{}, ".", "/home/u"},
      {{"", ""}, ".", "/home/u"},
      {{"a", "b"}, "a/b", "/home/u/a/b"},
      {{"/a", "b/", "../c"}, "/a/c", "/a/c"},
      {{"a", "/b"}, "a/b", "/b"},
      {{"/a", "/b", "c"}, "/a/b/c", "/b/c"},
      {{"..", "..", ".."}, "../../..", "/"},
      {{"a/", "", "./b"}, "a/b", "/home/u/a/b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.parts));
    EXPECT_EQ(join(c.parts), c.joined);
    EXPECT_EQ(resolve(c.parts, "/home/u"), c.resolved);
  }
}

}  // namespace
}  // namespace orvane::shell::path_arith
