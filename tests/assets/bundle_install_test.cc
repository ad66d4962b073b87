#include "assets/bundle_install.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bundle_fixture.h"
#include "support/asset_files.h"
#include "support/temp_dir.h"

namespace orvane::assets {
namespace {

namespace fs = std::filesystem;
using testing::make_zip;
using testing::read_text_file;
using testing::write_text_file;
using testing::ZipEntry;

// A file that cannot be deleted while this lives, so removing its folder fails:
// the immutable flag for root (who ignores permissions), else a read-only folder.
class Undeletable {
 public:
  explicit Undeletable(const fs::path& file) : file_(file) {
    write_text_file(file_, "pinned");
    const int fd = open(file_.c_str(), O_RDONLY);
    int flags = 0;
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      immutable_ = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (fd >= 0) close(fd);
    if (!immutable_) fs::permissions(file_.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
  }
  ~Undeletable() {
    if (immutable_) {
      const int fd = open(file_.c_str(), O_RDONLY);
      int flags = 0;
      if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ioctl(fd, FS_IOC_SETFLAGS, &flags);
      }
      if (fd >= 0) close(fd);
    } else {
      fs::permissions(file_.parent_path(), fs::perms::owner_all);
    }
  }

 private:
  fs::path file_;
  bool immutable_ = false;
};

class BundleInstall : public ::testing::Test {
 protected:
  fs::path root() const { return temp_.path(); }
  fs::path staging(std::uint64_t g) const { return root() / "staging" / std::to_string(g); }
  fs::path version(std::uint64_t g) const { return root() / "versions" / std::to_string(g); }
  Result<std::string> install(std::uint64_t generation, const std::vector<std::uint8_t>& bundle) {
    fs::create_directories(root() / "versions");
    return install_asset_bundle(root(), generation, bundle);
  }
  // Every regular file under `dir`, relative path to content.
  static std::map<std::string, std::string> files_in(const fs::path& dir) {
    std::map<std::string, std::string> found;
    for (const auto& item : fs::recursive_directory_iterator(dir))
      if (item.is_regular_file()) found[fs::relative(item.path(), dir).generic_string()] = *read_text_file(item.path());
    return found;
  }

  testing::TempDir temp_;
};

struct SafeNameCase {
  std::string test_name;
  friend void PrintTo(const SafeNameCase& c, std::ostream* os) { *os << c.test_name; }
  std::string entry_name;
  std::optional<std::string> safe;
};

class SafeEntryName : public ::testing::TestWithParam<SafeNameCase> {};

TEST_P(SafeEntryName, RefusesEscapesAndNormalisesTheRest) {
  EXPECT_EQ(safe_entry_name(GetParam().entry_name), GetParam().safe);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SafeEntryName,
    ::testing::Values(SafeNameCase{"Plain", "index.html", "index.html"},
                      SafeNameCase{"DotPartDropped", "./index.html", "index.html"},
                      SafeNameCase{"InnerDotAndDoubleSlash", "a/.//b.js", "a/b.js"},
                      SafeNameCase{"BackslashSeparates", "a\\b.js", "a/b.js"},
                      SafeNameCase{"FolderEntry", "assets/", "assets"},
                      SafeNameCase{"DotsInsideAName", "a..b/..c", "a..b/..c"},
                      SafeNameCase{"ParentAtStart", "../x", std::nullopt},
                      SafeNameCase{"ParentInside", "a/../b", std::nullopt},
                      SafeNameCase{"ParentBackslash", "a\\..\\b", std::nullopt},
                      SafeNameCase{"TrailingParent", "a/..", std::nullopt},
                      SafeNameCase{"Root", "/x", std::nullopt},
                      SafeNameCase{"BackslashRoot", "\\x", std::nullopt},
                      SafeNameCase{"NetworkPrefix", "\\\\server\\share\\x", std::nullopt},
                      SafeNameCase{"DrivePrefix", "C:x", std::nullopt},
                      SafeNameCase{"Nul", std::string("a\0b", 3), std::nullopt}),
    [](const auto& info) { return info.param.test_name; });

struct UnsafeBundleCase {
  std::string test_name;
  friend void PrintTo(const UnsafeBundleCase& c, std::ostream* os) { *os << c.test_name; }
  std::string entry_name;
};

class BundleInstallUnsafe : public BundleInstall, public ::testing::WithParamInterface<UnsafeBundleCase> {};

TEST_P(BundleInstallUnsafe, RefusesTheBundleAndRemovesStaging) {
  const auto bundle = make_zip({{"index.html", "<html>"}, {GetParam().entry_name, "x"}});
  auto result = install(3, bundle);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "asset bundle contains an unsafe path");
  EXPECT_FALSE(fs::exists(staging(3)));
  EXPECT_FALSE(fs::exists(version(3)));
  EXPECT_FALSE(fs::exists(root() / "x"));
}

INSTANTIATE_TEST_SUITE_P(Entries, BundleInstallUnsafe,
                         ::testing::Values(UnsafeBundleCase{"ParentAtStart", "../x"},
                                           UnsafeBundleCase{"ParentInside", "a/../b"},
                                           UnsafeBundleCase{"Root", "/x"},
                                           UnsafeBundleCase{"BackslashRoot", "\\x"},
                                           UnsafeBundleCase{"DrivePrefix", "C:x"},
                                           UnsafeBundleCase{"Nul", std::string("a\0b", 3)}),
                         [](const auto& info) { return info.param.test_name; });

struct InstalledCase {
  std::string test_name;
  friend void PrintTo(const InstalledCase& c, std::ostream* os) { *os << c.test_name; }
  std::vector<ZipEntry> entries;
  std::map<std::string, std::string> files;
};

class BundleInstallLayout : public BundleInstall, public ::testing::WithParamInterface<InstalledCase> {};

TEST_P(BundleInstallLayout, VersionFolderHoldsTheEntries) {
  auto result = install(12, make_zip(GetParam().entries));
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(*result, "versions/12");
  EXPECT_EQ(files_in(version(12)), GetParam().files);
  EXPECT_FALSE(fs::exists(staging(12)));
}

INSTANTIATE_TEST_SUITE_P(
    Bundles, BundleInstallLayout,
    ::testing::Values(
        InstalledCase{"StoredAndDeflated",
                      {{"index.html", "<html>", false}, {"assets/app.js", "let a = 1;", true}},
                      {{"index.html", "<html>"}, {"assets/app.js", "let a = 1;"}}},
        InstalledCase{"DotPrefixLandsAtTop", {{"./index.html", "<p>"}}, {{"index.html", "<p>"}}},
        InstalledCase{"LaterDuplicateWins",
                      {{"index.html", "first"}, {"index.html", "second"}},
                      {{"index.html", "second"}}},
        InstalledCase{"BackslashNamesNest",
                      {{"index.html", "i"}, {"css\\site.css", "c"}},
                      {{"index.html", "i"}, {"css/site.css", "c"}}}),
    [](const auto& info) { return info.param.test_name; });

TEST_F(BundleInstall, FolderEntryCreatesAnEmptyFolder) {
  ASSERT_TRUE(install(4, make_zip({{"assets/", ""}, {"index.html", "i"}})).ok());
  EXPECT_TRUE(fs::is_directory(version(4) / "assets"));
}

TEST_F(BundleInstall, GenerationZeroIsAFolderToo) {
  auto result = install(0, make_zip({{"index.html", "i"}}));
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(*result, "versions/0");
}

TEST_F(BundleInstall, Zip64ArchiveInstalls) {
  auto result = install(8, testing::make_zip64({{"index.html", "<html>"}, {"assets/app.js", "run();", true}}));
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(files_in(version(8)),
            (std::map<std::string, std::string>{{"assets/app.js", "run();"}, {"index.html", "<html>"}}));
}

// Classic end-record fields that disagree with the ZIP64 record: libzip takes
// the ZIP64 record, and so must the reading of the stored names.
TEST_F(BundleInstall, NulBehindAZip64RecordIsFound) {
  auto bundle = testing::make_zip64({{"index.html", "<html>"}, {std::string("a\0b", 3), "x"}});
  const std::size_t end = bundle.size() - 22;
  bundle[end + 10] = 0x01, bundle[end + 11] = 0x04;  // 1025 entries
  bundle[end + 16] = 0x08, bundle[end + 17] = 0x00, bundle[end + 18] = 0x00, bundle[end + 19] = 0x00;
  auto result = install(9, bundle);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "asset bundle contains an unsafe path");
  EXPECT_FALSE(fs::exists(version(9)));
  EXPECT_FALSE(fs::exists(staging(9) / "a"));
}

// A false end record in the archive comment, which libzip passes over: the
// stored names cannot be read, so a NUL in them could not be seen.
TEST_F(BundleInstall, BundleWhoseStoredNamesCannotBeReadIsNotUnpacked) {
  auto bundle = make_zip({{"index.html", "<html>"}, {std::string("a\0b", 3), "x"}});
  const std::string comment = std::string("PK\x05\x06", 4) + std::string(24, '\xff');
  bundle[bundle.size() - 2] = static_cast<std::uint8_t>(comment.size());
  bundle.insert(bundle.end(), comment.begin(), comment.end());
  auto result = install(10, bundle);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "invalid asset bundle: the entry names of the central directory cannot be read");
  EXPECT_TRUE(fs::is_empty(staging(10)));
  EXPECT_FALSE(fs::exists(version(10)));
}

struct NoIndexCase {
  std::string test_name;
  friend void PrintTo(const NoIndexCase& c, std::ostream* os) { *os << c.test_name; }
  std::vector<ZipEntry> entries;
};

class BundleInstallNoIndex : public BundleInstall, public ::testing::WithParamInterface<NoIndexCase> {};

TEST_P(BundleInstallNoIndex, RefusedAndStagingRemoved) {
  auto result = install(5, make_zip(GetParam().entries));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "asset bundle has no index.html");
  EXPECT_FALSE(fs::exists(staging(5)));
  EXPECT_FALSE(fs::exists(version(5)));
}

INSTANTIATE_TEST_SUITE_P(Bundles, BundleInstallNoIndex,
                         ::testing::Values(NoIndexCase{"OnlyInSubFolder", {{"app/index.html", "i"}}},
                                           NoIndexCase{"NoEntries", {}},
                                           NoIndexCase{"IndexIsAFolder", {{"index.html/", ""}, {"a.js", "a"}}}),
                         [](const auto& info) { return info.param.test_name; });

class BundleInstallNotAnArchive : public BundleInstall, public ::testing::WithParamInterface<std::string> {};

// No bytes at all are not an archive either, not an archive without entries.
TEST_P(BundleInstallNotAnArchive, BytesThatAreNotAnArchiveLeaveAnEmptyStagingFolder) {
  const std::string& text = GetParam();
  auto result = install(6, std::vector<std::uint8_t>(text.begin(), text.end()));
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("invalid asset bundle: ")) << result.error();
  EXPECT_TRUE(fs::is_directory(staging(6)));
  EXPECT_TRUE(fs::is_empty(staging(6)));
}

INSTANTIATE_TEST_SUITE_P(Bytes, BundleInstallNotAnArchive, ::testing::Values("not a zip archive", ""),
                         [](const auto& info) { return info.param.empty() ? std::string("Empty") : std::string("Text"); });

TEST_F(BundleInstall, EntryInAnotherCompressionMethodIsNotRead) {
  if (!zip_compression_method_supported(ZIP_CM_BZIP2, 1)) GTEST_SKIP() << "libzip without bzip2";
  auto result = install(6, make_zip({{"index.html", "<html>"}, {"app.js", "run();", false, true}}));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "could not read asset bundle entry: unsupported compression method");
  EXPECT_EQ(files_in(staging(6)), (std::map<std::string, std::string>{{"index.html", "<html>"}}));
}

TEST_F(BundleInstall, LeftoverStagingIsClearedFirst) {
  write_text_file(staging(7) / "old.js", "left by a failed install");
  ASSERT_TRUE(install(7, make_zip({{"index.html", "new"}})).ok());
  EXPECT_EQ(files_in(version(7)), (std::map<std::string, std::string>{{"index.html", "new"}}));
}

TEST_F(BundleInstall, ExistingVersionFolderIsReplacedWhole) {
  write_text_file(version(7) / "index.html", "old");
  write_text_file(version(7) / "stale/only-old.js", "old");
  ASSERT_TRUE(install(7, make_zip({{"index.html", "new"}})).ok());
  EXPECT_EQ(files_in(version(7)), (std::map<std::string, std::string>{{"index.html", "new"}}));
}

TEST_F(BundleInstall, LeftoverStagingThatCannotBeClearedFailsTheInstall) {
  Undeletable pinned(staging(8) / "locked/file");
  auto result = install(8, make_zip({{"index.html", "new"}}));
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("could not clear staging directory: ")) << result.error();
  EXPECT_FALSE(fs::exists(version(8)));
}

TEST_F(BundleInstall, VersionFolderThatCannotBeReplacedKeepsTheCompleteStaging) {
  Undeletable pinned(version(9) / "locked/file");
  auto result = install(9, make_zip({{"index.html", "new"}}));
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("could not replace existing asset directory: ")) << result.error();
  EXPECT_EQ(files_in(staging(9)), (std::map<std::string, std::string>{{"index.html", "new"}}));
}

struct SizeCase {
  std::string test_name;
  friend void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.test_name; }
  std::uint64_t extra_bytes;  // over EXTRACT_LIMIT
  bool installs;
};

class BundleInstallSize : public BundleInstall, public ::testing::WithParamInterface<SizeCase> {};

// The declared sizes of the file entries count; compressed zeros keep the
// archive small while the sum reaches the bound.
TEST_P(BundleInstallSize, SumOfDeclaredSizesIsBounded) {
  const std::string index = "<html>";
  const std::string big(EXTRACT_LIMIT - index.size() + GetParam().extra_bytes, '\0');
  auto result = install(10, make_zip({{"index.html", index, true}, {"assets/", ""}, {"assets/big.bin", big, true}}));
  if (GetParam().installs) {
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(fs::file_size(version(10) / "assets/big.bin"), big.size());
  } else {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "asset bundle is too large after extraction");
    EXPECT_FALSE(fs::exists(staging(10)));
  }
}

INSTANTIATE_TEST_SUITE_P(Limit, BundleInstallSize,
                         ::testing::Values(SizeCase{"Exactly", 0, true}, SizeCase{"OneByteOver", 1, false}),
                         [](const auto& info) { return info.param.test_name; });

}  // namespace
}  // namespace orvane::assets
