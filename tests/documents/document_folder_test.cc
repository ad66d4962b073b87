/*
 * Tests finding and creating the "orvane" document folder under a home folder supplied by a lookup
 * function. home_at and no_home let each test choose whether that lookup succeeds or fails.
 * resolve_document_folder only works out the folder's path and display text.
 * ensure_document_folder creates the folder, and its outcome is seen only on disk and in the
 * documents log.
 */
#include "documents/document_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "support/log_records.h"
#include "support/temp_dir.h"

namespace orvane::documents {
namespace {

HomeDirLookup home_at(const std::filesystem::path& dir) {
  // The lambda captures dir by value, so the lookup stays usable after the argument is gone.
  return [dir]() -> Result<std::filesystem::path> { return dir; };
}

HomeDirLookup no_home() {
  return []() -> Result<std::filesystem::path> { return make_error("unknown path"); };
}

TEST(DocumentFolder, ResolvesOrvaneInTheHomeFolderWithoutTouchingTheDisk) {
  testing::TempDir home;
  auto folder = resolve_document_folder(home_at(home.path()));
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_EQ(folder->dir, home.path() / "orvane");
  EXPECT_EQ(folder->display, "~/orvane");
  EXPECT_EQ(folder->platform, "desktop");
  EXPECT_FALSE(std::filesystem::exists(folder->dir));
}

TEST(DocumentFolder, MissingHomeFolderNamesTheLookupError) {
  auto folder = resolve_document_folder(no_home());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), "could not resolve the user home directory: unknown path");
}

TEST(DocumentFolder, EnsureCreatesTheFolderAndItsParentsAndAcceptsAnExistingOne) {
  testing::TempDir tmp;
  // Neither "deep" nor "home" exists yet, so a folder at the end shows that the missing parents
  // were created too.
  auto home = tmp.path() / "deep" / "home";
  testing::LogRecords log(DOCUMENTS_LOG_TARGET);
  ensure_document_folder(home_at(home));
  EXPECT_TRUE(std::filesystem::is_directory(home / "orvane"));
  ensure_document_folder(home_at(home));
  EXPECT_TRUE(std::filesystem::is_directory(home / "orvane"));
  // Neither the first call nor the repeat on an existing folder may write any log line.
  EXPECT_EQ(log.text(), "");
}

TEST(DocumentFolder, EnsureLogsAWarningWhenAFileBlocksTheFolder) {
  testing::TempDir home;
  // A regular file named "orvane" takes the folder's path, so creating the directory has to fail.
  std::ofstream(home.path() / "orvane") << "in the way";
  testing::LogRecords log(DOCUMENTS_LOG_TARGET);
  ensure_document_folder(home_at(home.path()));
  auto text = log.text();
  auto expected_start = "warning|could not create document folder " + (home.path() / "orvane").string() + ": ";
  // rfind at position 0 checks that the log starts with the prefix, and the size check requires a
  // reason after the ": ".
  EXPECT_EQ(text.rfind(expected_start, 0), 0u) << text;
  EXPECT_GT(text.size(), expected_start.size() + 1);
}

TEST(DocumentFolder, EnsureDropsALookupFailureSilently) {
  testing::LogRecords log(DOCUMENTS_LOG_TARGET);
  // A failed home lookup leaves the log empty.
  ensure_document_folder(no_home());
  EXPECT_EQ(log.text(), "");
}

TEST(DocumentFolder, SystemHomeFolderIsAnAbsolutePath) {
  auto home = system_home_dir();
  ASSERT_TRUE(home.ok()) << home.error();
  EXPECT_TRUE(home->is_absolute());
}

}  // namespace
}  // namespace orvane::documents
