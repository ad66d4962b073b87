// The private files documents are written to, and how they get their names.
#include "documents/document_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "recorded_events.h"
#include "support/temp_dir.h"

namespace orvane::documents {
namespace {

namespace fs = std::filesystem;
using test::entries_of;
using test::read_file;

// Copies the characters into bytes, because write_all takes a byte pointer and a size.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Both TemporaryFiles kinds must behave the same when published and when dropped.
class PartFileKinds : public ::testing::TestWithParam<TemporaryFiles> {};

TEST_P(PartFileKinds, PublishingOntoATakenNameTakesTheNextAndKeepsTheExistingFile) {
  orvane::testing::TempDir temp;
  std::ofstream(temp.path() / "taken.pdf") << "existing";
  {
    auto part = PartFile::create(temp.path(), "taken.pdf", GetParam());
    ASSERT_TRUE(part) << part.error();
    const auto content = bytes_of("new");
    ASSERT_TRUE(part->write_all(content.data(), content.size()));
    // The requested name is taken, so publish picks "taken (2).pdf" and leaves the existing file
    // alone.
    Result<fs::path> published = part->publish("taken.pdf");
    ASSERT_TRUE(published) << published.error();
    EXPECT_EQ(*published, temp.path() / "taken (2).pdf");
  }
  // Read after the scope ends, so destroying the published PartFile must not remove its file.
  EXPECT_EQ(read_file(temp.path() / "taken.pdf"), "existing");
  EXPECT_EQ(read_file(temp.path() / "taken (2).pdf"), "new");
  EXPECT_EQ(entries_of(temp.path()), (std::vector<std::string>{"taken (2).pdf", "taken.pdf"}));
}

TEST_P(PartFileKinds, DroppingAnUnpublishedFileDeletesIt) {
  orvane::testing::TempDir temp;
  {
    auto part = PartFile::create(temp.path(), "a", GetParam());
    ASSERT_TRUE(part) << part.error();
    const auto content = bytes_of("abc");
    ASSERT_TRUE(part->write_all(content.data(), content.size()));
    // Only the named kind is sure to have an entry; an unnamed file may have none.
    if (GetParam() == TemporaryFiles::named) {
      EXPECT_EQ(entries_of(temp.path()).size(), 1u);
    }
  }
  // Destroyed without publish, the file is gone in both kinds.
  EXPECT_TRUE(entries_of(temp.path()).empty());
}

TEST_P(PartFileKinds, AFolderThatIsGoneIsTheSystemsError) {
  orvane::testing::TempDir temp;
  auto part = PartFile::create(temp.path() / "missing", "a", GetParam());
  ASSERT_FALSE(part);
  // The error is the system's text for the missing folder, not a message of the code's own.
  EXPECT_EQ(part.error(), "No such file or directory");
}

INSTANTIATE_TEST_SUITE_P(Kinds, PartFileKinds,
                         ::testing::Values(TemporaryFiles::unnamed_when_possible, TemporaryFiles::named),
                         [](const auto& info) {
                           return info.param == TemporaryFiles::named ? std::string("Named") : std::string("Unnamed");
                         });

TEST(StagedOutput, PublishesTheWrittenFileUnderAFreeNameAndRemovesItsFolder) {
  orvane::testing::TempDir temp;
  std::ofstream(temp.path() / "Invoice.pdf") << "older";
  {
    auto staged = StagedOutput::create(temp.path(), "Invoice.pdf");
    ASSERT_TRUE(staged) << staged.error();
    EXPECT_EQ(staged->file_path().filename(), "Invoice.pdf");
    // The staging folder is owner-only: owner_all, 0700, with no group or other bits.
    EXPECT_EQ(fs::status(staged->file_path().parent_path()).permissions(), fs::perms::owner_all);
    std::ofstream(staged->file_path()) << "%PDF printed";
    Result<fs::path> published = staged->publish("Invoice.pdf");
    ASSERT_TRUE(published) << published.error();
    EXPECT_EQ(*published, temp.path() / "Invoice (2).pdf");
  }
  EXPECT_EQ(read_file(temp.path() / "Invoice.pdf"), "older");
  EXPECT_EQ(read_file(temp.path() / "Invoice (2).pdf"), "%PDF printed");
  EXPECT_EQ(entries_of(temp.path()), (std::vector<std::string>{"Invoice (2).pdf", "Invoice.pdf"}));
}

TEST(StagedOutput, DroppedUnpublishedItTakesWhatTheWriterLeft) {
  orvane::testing::TempDir temp;
  {
    auto staged = StagedOutput::create(temp.path(), "x.pdf");
    ASSERT_TRUE(staged) << staged.error();
    std::ofstream(staged->file_path()) << "half";
    // A second file stands for what an outside writer leaves; dropping the stage removes it along
    // with the whole folder.
    std::ofstream(staged->file_path().parent_path() / ".goutputstream-1") << "writer's own";
  }
  EXPECT_TRUE(entries_of(temp.path()).empty());
}

TEST(StagedOutput, NothingWrittenCannotBePublished) {
  orvane::testing::TempDir temp;
  auto staged = StagedOutput::create(temp.path(), "x.pdf");
  ASSERT_TRUE(staged) << staged.error();
  Result<fs::path> published = staged->publish("x.pdf");
  ASSERT_FALSE(published);
  // Publishing before anything was written fails with the system's missing-file text.
  EXPECT_EQ(published.error(), "No such file or directory");
}

}  // namespace
}  // namespace orvane::documents
