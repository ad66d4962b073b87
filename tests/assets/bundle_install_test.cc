/*
 * Runs install_asset_bundle on ZIP archives built at run time by the fixture. Each test unpacks
 * into a fresh temporary root and checks both the returned Result and what is left on disk. The
 * BundleInstall fixture creates root/versions before installing, maps a generation to its staging
 * and versions folders, and reads a version folder back as a map from relative path to content.
 * Parameterised suites cover name screening through safe_entry_name, refused bundles, the layouts
 * of good installs, a missing index.html, bytes that are not an archive, and disk failures
 * injected through test::RecordingDisk. Other tests check the order of disk calls and the bound on
 * declared extracted size.
 */
#include "assets/bundle_install.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bundle_fixture.h"
#include "recording_disk.h"
#include "support/asset_files.h"
#include "support/temp_dir.h"
#include "undeletable.h"

namespace orvane::assets {
namespace {

namespace fs = std::filesystem;
using test::Undeletable;
using testing::make_zip;
using testing::read_text_file;
using testing::write_text_file;
using testing::ZipEntry;

class BundleInstall : public ::testing::Test {
 protected:
  // Each test has its own TempDir, so the generations that several tests reuse, such as 6, 8, 9
  // and 10, never share folders.
  fs::path root() const { return temp_.path(); }
  fs::path staging(std::uint64_t g) const { return root() / "staging" / std::to_string(g); }
  fs::path version(std::uint64_t g) const { return root() / "versions" / std::to_string(g); }
  // Only root/versions is made here and never staging, so a staging folder that is still there
  // afterwards was left by the install or planted by the test.
  Result<std::string> install(std::uint64_t generation, const std::vector<std::uint8_t>& bundle) {
    fs::create_directories(root() / "versions");
    return install_asset_bundle(root(), generation, bundle);
  }
  // Every regular file under `dir`, relative path to content.
  static std::map<std::string, std::string> files_in(const fs::path& dir) {
    // Only regular files are keys, so an empty folder does not appear; generic_string gives '/'
    // separators, matching keys such as "assets/app.js".
    std::map<std::string, std::string> found;
    for (const auto& item : fs::recursive_directory_iterator(dir))
      if (item.is_regular_file()) found[fs::relative(item.path(), dir).generic_string()] = *read_text_file(item.path());
    return found;
  }

  testing::TempDir temp_;
};

struct SafeNameCase {
  std::string test_name;
  // gtest prints a failing parameter through PrintTo, so only the case name is shown and not the
  // raw entry name.
  friend void PrintTo(const SafeNameCase& c, std::ostream* os) { *os << c.test_name; }
  std::string entry_name;
  // std::nullopt means the name is refused; otherwise it is the normalised name with '/'
  // separators and no "." parts.
  std::optional<std::string> safe;
};

class SafeEntryName : public ::testing::TestWithParam<SafeNameCase> {};

TEST_P(SafeEntryName, RefusesEscapesAndNormalisesTheRest) {
  EXPECT_EQ(safe_entry_name(GetParam().entry_name), GetParam().safe);
}

// Only whole ".." parts are refused: "a..b/..c" keeps its dots. A leading '/' or '\\', a drive
// prefix or a NUL refuses the name, and a trailing '/' is dropped, as "assets/" becomes "assets".
INSTANTIATE_TEST_SUITE_P(
    Names, SafeEntryName,
    ::testing::Values(
        SafeNameCase{"Plain", "index.html", "index.html"}, SafeNameCase{"DotPartDropped", "./index.html", "index.html"},
        SafeNameCase{"InnerDotAndDoubleSlash", "a/.//b.js", "a/b.js"},
        SafeNameCase{"BackslashSeparates", "a\\b.js", "a/b.js"}, SafeNameCase{"FolderEntry", "assets/", "assets"},
        SafeNameCase{"DotsInsideAName", "a..b/..c", "a..b/..c"}, SafeNameCase{"ParentAtStart", "../x", std::nullopt},
        SafeNameCase{"ParentInside", "a/../b", std::nullopt}, SafeNameCase{"ParentBackslash", "a\\..\\b", std::nullopt},
        SafeNameCase{"TrailingParent", "a/..", std::nullopt}, SafeNameCase{"Root", "/x", std::nullopt},
        SafeNameCase{"BackslashRoot", "\\x", std::nullopt},
        SafeNameCase{"NetworkPrefix", "\\\\server\\share\\x", std::nullopt},
        SafeNameCase{"DrivePrefix", "C:x", std::nullopt}, SafeNameCase{"Nul", std::string("a\0b", 3), std::nullopt}),
    [](const auto& info) { return info.param.test_name; });

struct UnsafeBundleCase {
  std::string test_name;
  friend void PrintTo(const UnsafeBundleCase& c, std::ostream* os) { *os << c.test_name; }
  std::string entry_name;
};

class BundleInstallUnsafe : public BundleInstall, public ::testing::WithParamInterface<UnsafeBundleCase> {};

TEST_P(BundleInstallUnsafe, RefusesTheBundleAndRemovesStaging) {
  // The unsafe entry comes after a valid one, so the refusal is checked when an entry may already
  // have been staged.
  const auto bundle = make_zip({{"index.html", "<html>"}, {GetParam().entry_name, "x"}});
  auto result = install(3, bundle);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "asset bundle contains an unsafe path");
  EXPECT_FALSE(fs::exists(staging(3)));
  EXPECT_FALSE(fs::exists(version(3)));
  // root/x is one of the places where a write escaping through "../x" or "/x" could land.
  EXPECT_FALSE(fs::exists(root() / "x"));
}

INSTANTIATE_TEST_SUITE_P(Entries, BundleInstallUnsafe,
                         ::testing::Values(UnsafeBundleCase{"ParentAtStart", "../x"},
                                           UnsafeBundleCase{"ParentInside", "a/../b"}, UnsafeBundleCase{"Root", "/x"},
                                           UnsafeBundleCase{"BackslashRoot", "\\x"},
                                           UnsafeBundleCase{"DrivePrefix", "C:x"},
                                           UnsafeBundleCase{"Nul", std::string("a\0b", 3)}),
                         [](const auto& info) { return info.param.test_name; });

struct InstalledCase {
  std::string test_name;
  friend void PrintTo(const InstalledCase& c, std::ostream* os) { *os << c.test_name; }
  std::vector<ZipEntry> entries;
  // The expected content of the version folder, keyed by the normalised relative path.
  std::map<std::string, std::string> files;
};

class BundleInstallLayout : public BundleInstall, public ::testing::WithParamInterface<InstalledCase> {};

TEST_P(BundleInstallLayout, VersionFolderHoldsTheEntries) {
  auto result = install(12, make_zip(GetParam().entries));
  ASSERT_TRUE(result.ok()) << result.error();
  // The result names the version folder relative to the root, not as an absolute path.
  EXPECT_EQ(*result, "versions/12");
  EXPECT_EQ(files_in(version(12)), GetParam().files);
  EXPECT_FALSE(fs::exists(staging(12)));
}

// LaterDuplicateWins depends on the fixture storing the repeated "index.html" under a changed name
// and patching it back, since libzip refuses a name twice; the second entry's content is what must
// land.
INSTANTIATE_TEST_SUITE_P(
    Bundles, BundleInstallLayout,
    ::testing::Values(InstalledCase{"StoredAndDeflated",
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

// Generation 0 gets a folder named "0" like any other generation.
TEST_F(BundleInstall, GenerationZeroIsAFolderToo) {
  auto result = install(0, make_zip({{"index.html", "i"}}));
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(*result, "versions/0");
}

TEST_F(BundleInstall, Zip64ArchiveInstalls) {
  // The ZIP64 form moves the entry count and the directory's place into the ZIP64 record; the
  // mixed stored and deflated entries must still unpack.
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
  // Bytes 10 and 11 of the classic end record hold the total entry count, little-endian: 0x01 then
  // 0x04 reads as 0x0401 = 1025.
  bundle[end + 10] = 0x01, bundle[end + 11] = 0x04;  // 1025 entries
  // Bytes 16 to 19 become the directory offset 8. Before this they held 0xffffffff, pointing the
  // reader to the ZIP64 record, and now they hold a concrete value that disagrees with it.
  bundle[end + 16] = 0x08, bundle[end + 17] = 0x00, bundle[end + 18] = 0x00, bundle[end + 19] = 0x00;
  auto result = install(9, bundle);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "asset bundle contains an unsafe path");
  EXPECT_FALSE(fs::exists(version(9)));
  // "a" is what the name would become if it were cut at its NUL, so no file of that name may be
  // staged.
  EXPECT_FALSE(fs::exists(staging(9) / "a"));
}

// A false end record in the archive comment, which libzip passes over: the
// stored names cannot be read, so a NUL in them could not be seen.
TEST_F(BundleInstall, BundleWhoseStoredNamesCannotBeReadIsNotUnpacked) {
  auto bundle = make_zip({{"index.html", "<html>"}, {std::string("a\0b", 3), "x"}});
  const std::string comment = std::string("PK\x05\x06", 4) + std::string(24, '\xff');
  // The last two bytes of the end record give the comment length; here it is 28: a 4-byte
  // end-record signature and 24 bytes of 0xff.
  bundle[bundle.size() - 2] = static_cast<std::uint8_t>(comment.size());
  bundle.insert(bundle.end(), comment.begin(), comment.end());
  auto result = install(10, bundle);
  ASSERT_FALSE(result.ok());
  // The install refuses the whole bundle with this text rather than unpacking entries whose stored
  // names it could not check.
  EXPECT_EQ(result.error(), "invalid asset bundle: the entry names of the central directory cannot be read");
  EXPECT_FALSE(fs::exists(staging(10)));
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

// index.html must be a file at the top level. One in a subfolder, none at all (the fixture writes
// an empty archive as a bare 22-byte end record) and a folder entry named "index.html/" are all
// refused.
INSTANTIATE_TEST_SUITE_P(Bundles, BundleInstallNoIndex,
                         ::testing::Values(NoIndexCase{"OnlyInSubFolder", {{"app/index.html", "i"}}},
                                           NoIndexCase{"NoEntries", {}},
                                           NoIndexCase{"IndexIsAFolder", {{"index.html/", ""}, {"a.js", "a"}}}),
                         [](const auto& info) { return info.param.test_name; });

class BundleInstallNotAnArchive : public BundleInstall, public ::testing::WithParamInterface<std::string> {};

// No bytes at all are not an archive either, not an archive without entries.
TEST_P(BundleInstallNotAnArchive, BytesThatAreNotAnArchiveLeaveNoStagingFolder) {
  const std::string& text = GetParam();
  auto result = install(6, std::vector<std::uint8_t>(text.begin(), text.end()));
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("invalid asset bundle: ")) << result.error();
  EXPECT_FALSE(fs::exists(staging(6)));
}

// The empty string gets its own name because a gtest parameter name cannot be empty or contain
// spaces.
INSTANTIATE_TEST_SUITE_P(Bytes, BundleInstallNotAnArchive, ::testing::Values("not a zip archive", ""),
                         [](const auto& info) {
                           return info.param.empty() ? std::string("Empty") : std::string("Text");
                         });

TEST_F(BundleInstall, EntryInAnotherCompressionMethodIsNotRead) {
  // The fixture can only write a bzip2 entry when the linked libzip supports that method, so the
  // test is skipped otherwise.
  if (!zip_compression_method_supported(ZIP_CM_BZIP2, 1)) GTEST_SKIP() << "libzip without bzip2";
  auto result = install(6, make_zip({{"index.html", "<html>"}, {"app.js", "run();", false, true}}));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "could not read asset bundle entry: unsupported compression method");
  EXPECT_FALSE(fs::exists(staging(6)));
}

TEST_F(BundleInstall, LeftoverStagingIsClearedFirst) {
  // A leftover file in the same generation's staging folder must not reach the installed version.
  write_text_file(staging(7) / "old.js", "left by a failed install");
  ASSERT_TRUE(install(7, make_zip({{"index.html", "new"}})).ok());
  EXPECT_EQ(files_in(version(7)), (std::map<std::string, std::string>{{"index.html", "new"}}));
}

TEST_F(BundleInstall, ExistingVersionFolderIsReplacedWhole) {
  write_text_file(version(7) / "index.html", "old");
  // The stale subfolder must disappear: the old version is replaced as a whole, not merged with
  // the new one.
  write_text_file(version(7) / "stale/only-old.js", "old");
  ASSERT_TRUE(install(7, make_zip({{"index.html", "new"}})).ok());
  EXPECT_EQ(files_in(version(7)), (std::map<std::string, std::string>{{"index.html", "new"}}));
}

TEST_F(BundleInstall, LeftoverStagingThatCannotBeClearedFailsTheInstall) {
  // Undeletable holds a file the install cannot remove; the file contains "pinned", as the check
  // on version 9 below reads back.
  Undeletable pinned(staging(8) / "locked/file");
  auto result = install(8, make_zip({{"index.html", "new"}}));
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("could not clear staging directory: ")) << result.error();
  EXPECT_FALSE(fs::exists(version(8)));
}

TEST_F(BundleInstall, VersionFolderThatCannotBeReplacedFailsAndRemovesStaging) {
  Undeletable pinned(version(9) / "locked/file");
  auto result = install(9, make_zip({{"index.html", "new"}}));
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("could not replace existing asset directory: ")) << result.error();
  EXPECT_FALSE(fs::exists(staging(9)));
  // The pinned file still reads "pinned", so the failed replace did not overwrite it.
  EXPECT_EQ(read_text_file(version(9) / "locked/file"), "pinned");
}

// A disk that fails part-way: the install answers the failed step and takes
// back the space of its staging folder, and no version folder appears.
struct DiskFailureCase {
  std::string test_name;
  friend void PrintTo(const DiskFailureCase& c, std::ostream* os) { *os << c.test_name; }
  // call and path_prefix name the disk operation to fail and the root-relative path it must start
  // with, in the same form as the recorded calls.
  std::string call;
  std::string path_prefix;
  // An errno value, wrapped in std::system_category, whose message and number appear in the
  // expected text.
  int error;
  std::string text;
};

class BundleInstallDiskFailure : public BundleInstall, public ::testing::WithParamInterface<DiskFailureCase> {};

TEST_P(BundleInstallDiskFailure, AnswersTheStepAndRemovesStaging) {
  test::RecordingDisk disk(root());
  disk.fail(GetParam().call, std::error_code(GetParam().error, std::system_category()), GetParam().path_prefix);
  fs::create_directories(root() / "versions");
  auto result =
      install_asset_bundle(root(), 11, make_zip({{"index.html", "<html>"}, {"assets/app.js", "run();"}}), disk);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), GetParam().text);
  EXPECT_FALSE(fs::exists(staging(11)));
  // The staging parent folder may remain, but it must be left empty.
  EXPECT_TRUE(fs::is_empty(root() / "staging"));
  EXPECT_FALSE(fs::exists(version(11)));
}

// FullWhileWriting fails only writes under staging/11/assets, so index.html has already been
// written and must be removed with the rest.
INSTANTIATE_TEST_SUITE_P(
    Calls, BundleInstallDiskFailure,
    ::testing::Values(DiskFailureCase{"FullWhileWriting", "write", "staging/11/assets", ENOSPC,
                                      "could not extract asset file: No space left on device (os error 28)"},
                      DiskFailureCase{"FlushFails", "syncfs", "", EIO,
                                      "could not flush asset files to the disk: Input/output error (os error 5)"},
                      DiskFailureCase{
                          "RenameFails", "rename", "", EXDEV,
                          "could not activate downloaded asset directory: Invalid cross-device link (os error 18)"},
                      // The pack was moved already and goes again.
                      DiskFailureCase{"FolderFlushFails", "sync", "versions", EIO,
                                      "could not flush asset files to the disk: Input/output error (os error 5)"}),
    [](const auto& info) { return info.param.test_name; });

// The pack's files reach the disk before the folder that names them is
// published, and the publishing rename before the install answers.
TEST_F(BundleInstall, FlushesThePackBeforePublishingIt) {
  test::RecordingDisk disk(root());
  fs::create_directories(root() / "versions");
  auto result = install_asset_bundle(root(), 2, make_zip({{"index.html", "<html>"}, {"a/app.js", "run();"}}), disk);
  ASSERT_TRUE(result.ok()) << result.error();
  // Writes follow archive order, one syncfs covers the whole staging folder, and the last sync is
  // of the versions folder whose entries the rename changed.
  EXPECT_EQ(disk.calls(),
            (std::vector<std::string>{"write staging/2/index.html", "write staging/2/a/app.js", "syncfs staging/2",
                                      "rename staging/2 versions/2", "sync versions"}));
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
  // The declared sizes add up to EXTRACT_LIMIT plus extra_bytes: index.size() + big.size() =
  // EXTRACT_LIMIT + extra_bytes, and the "assets/" folder entry adds nothing.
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

// Exactly installs and OneByteOver is refused, so the bound is inclusive: the sum may equal
// EXTRACT_LIMIT.
INSTANTIATE_TEST_SUITE_P(Limit, BundleInstallSize,
                         ::testing::Values(SizeCase{"Exactly", 0, true}, SizeCase{"OneByteOver", 1, false}),
                         [](const auto& info) { return info.param.test_name; });

}  // namespace
}  // namespace orvane::assets
