/*
 * Tests the writing and reading of the store's JSON state files: an active or next record, and a
 * confirm record holding only a generation. Each write goes through a sibling temporary file, the
 * state name with .tmp in place of .json. That file is gone after a successful write and still
 * holds the record after a failed commit. Failures are told apart by the prefix of the returned
 * error text. Reads of missing, malformed, deeply nested or non-file paths are checked to return
 * nullopt and to leave what is on disk unchanged.
 */
#include "assets/state_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "store_files.h"
#include "support/asset_files.h"
#include "support/temp_dir.h"

namespace orvane::assets {
namespace {

namespace fs = std::filesystem;
using testing::read_text_file;
using testing::write_text_file;

// The record most tests write. kBuild12Text is its exact encoding, with keys in this order and a
// null previous, so any change to the writer's field order or spacing breaks these comparisons.
const ActiveAsset kBuild12{12, "Build 12", "versions/12", "1.0.4", std::nullopt};
const std::string kBuild12Text =
    R"({"generation":12,"label":"Build 12","dir":"versions/12","shellVersion":"1.0.4","previous":null})";

class StateFile : public ::testing::Test {
 protected:
  // State files sit in a web-assets folder under the fixture's fresh temporary folder. Nothing
  // here creates that folder, so the first write in each test must create it itself.
  fs::path path(const char* name) const { return temp_.path() / "web-assets" / name; }
  testing::TempDir temp_;
};

TEST_F(StateFile, WritesTheExactTextAndLeavesNoTemporaryFile) {
  ASSERT_TRUE(write_asset_state(path("active.json"), kBuild12).ok());
  ASSERT_TRUE(write_confirm_state(path("confirm.json"), ConfirmAsset{12}).ok());
  EXPECT_EQ(read_text_file(path("active.json")), kBuild12Text);
  EXPECT_EQ(read_text_file(path("confirm.json")), R"({"generation":12})");
  EXPECT_FALSE(fs::exists(path("active.tmp")));
  EXPECT_FALSE(fs::exists(path("confirm.tmp")));
  // The full reader returns the decoded record, and the confirm reader returns only its
  // generation.
  EXPECT_EQ(read_asset_state(path("active.json")), kBuild12);
  EXPECT_EQ(read_confirm_state(path("confirm.json")), 12u);
}

TEST_F(StateFile, ReplacesAnExistingFile) {
  // The old content is longer than the new record, so a write that reused the file without
  // truncating it would leave a trailing tail and fail the comparison.
  write_text_file(path("next.json"), "old content that is longer than the new record, by far, really");
  ActiveAsset record = kBuild12;
  record.previous = PreviousAsset{11, "Build 11", "versions/11"};
  ASSERT_TRUE(write_asset_state(path("next.json"), record).ok());
  EXPECT_EQ(read_asset_state(path("next.json")), record);
  EXPECT_FALSE(fs::exists(path("next.tmp")));
}

TEST_F(StateFile, CreatesTheFolderAgainAfterItWasDeleted) {
  ASSERT_TRUE(write_asset_state(path("active.json"), kBuild12).ok());
  // Removing the whole folder between two writes checks that every write creates the folder again
  // rather than relying on an earlier call.
  fs::remove_all(temp_.path() / "web-assets");
  ASSERT_TRUE(write_asset_state(path("active.json"), kBuild12).ok());
  EXPECT_EQ(read_text_file(path("active.json")), kBuild12Text);
}

TEST_F(StateFile, ReusesATemporaryFileLeftByAFailedWrite) {
  // The leftover is longer than the record, so a write that only overwrote its start would leave
  // stale bytes in the committed file.
  write_text_file(path("active.tmp"), "left over from a failed write, and longer than the record itself");
  ASSERT_TRUE(write_asset_state(path("active.json"), kBuild12).ok());
  EXPECT_EQ(read_text_file(path("active.json")), kBuild12Text);
  EXPECT_FALSE(fs::exists(path("active.tmp")));
}

// Pairs a state file name with the temporary path its write uses; PrintTo names each instance by
// its state file in test output.
struct BlockedCase {
  const char* state;
  const char* temp;

  friend void PrintTo(const BlockedCase& c, std::ostream* os) { *os << c.state; }
};

class StateFileBlocked : public StateFile, public ::testing::WithParamInterface<BlockedCase> {};

TEST_P(StateFileBlocked, FolderInPlaceOfTheTemporaryFileFailsTheWriteAndKeepsTheOldFile) {
  write_text_file(path(GetParam().state), "old");
  // A folder at the temporary path makes the write itself fail before any commit, so the old state
  // file must keep its text.
  fs::create_directories(path(GetParam().temp));
  // Only confirm.json takes a ConfirmAsset; the other two names take the full record.
  Status written = std::string(GetParam().state) == "confirm.json"
                       ? write_confirm_state(path(GetParam().state), ConfirmAsset{12})
                       : write_asset_state(path(GetParam().state), kBuild12);
  ASSERT_FALSE(written.ok());
  // rfind from position 0 can only match at the start, so this checks that the error begins with
  // the prefix.
  EXPECT_EQ(written.error().rfind("could not write state: ", 0), 0u) << written.error();
  EXPECT_EQ(read_text_file(path(GetParam().state)), "old");
}

INSTANTIATE_TEST_SUITE_P(Files, StateFileBlocked,
                         ::testing::Values(BlockedCase{"active.json", "active.tmp"},
                                           BlockedCase{"next.json", "next.tmp"},
                                           BlockedCase{"confirm.json", "confirm.tmp"}));

class StateFileTemporaryPath : public StateFile, public ::testing::WithParamInterface<test::Planted> {};

// Whatever sits at the temporary path is taken away, never written through
// or waited on; the state file becomes a plain file of its own.
TEST_P(StateFileTemporaryPath, IsCreatedAnewWhateverSitsThere) {
  // Planted links point into this folder, and outside_untouched later checks that no write went
  // through them.
  const fs::path outside = temp_.path() / "outside";
  for (const char* name : {"active", "next", "confirm"}) {
    SCOPED_TRACE(name);
    const fs::path state = path((std::string(name) + ".json").c_str());
    const fs::path temp = path((std::string(name) + ".tmp").c_str());
    test::plant(GetParam(), temp, outside);
    // If the write blocks opening a planted pipe, the guard opens the pipe's reading end after
    // five seconds to release it, and stop then returns true.
    test::PipeGuard guard(temp);
    Status written = std::string(name) == "confirm" ? write_confirm_state(state, ConfirmAsset{12})
                                                    : write_asset_state(state, kBuild12);
    ASSERT_FALSE(guard.stop()) << "the write waited on the pipe";
    ASSERT_TRUE(written.ok()) << written.error();
    // symlink_status does not follow links, so this passes only when the state file is itself a
    // regular file and not a link carried into place.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(state)));
    EXPECT_EQ(read_text_file(state), std::string(name) == "confirm" ? R"({"generation":12})" : kBuild12Text);
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp)));
    EXPECT_TRUE(test::outside_untouched(outside));
  }
}

// kFolder is left out because a folder at the temporary path fails the write, which
// StateFileBlocked covers. The last argument names each instance through planted_name.
INSTANTIATE_TEST_SUITE_P(Planted, StateFileTemporaryPath,
                         ::testing::Values(test::Planted::kFile, test::Planted::kLinkToFile,
                                           test::Planted::kDanglingLink, test::Planted::kLinkToFolder,
                                           test::Planted::kPipe, test::Planted::kSocket),
                         [](const auto& info) { return std::string(test::planted_name(info.param)); });

TEST_F(StateFile, FailedCommitKeepsTheRecordInTheTemporaryFile) {
  // A folder with an entry inside sits at the state path, so the temporary file is written but
  // replacing the state path with it fails.
  fs::create_directories(path("active.json") / "occupied");
  Status written = write_asset_state(path("active.json"), kBuild12);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().rfind("could not commit state: ", 0), 0u) << written.error();
  EXPECT_EQ(read_text_file(path("active.tmp")), kBuild12Text);
}

TEST_F(StateFile, PathWithoutFolderIsRefused) {
  Status written = write_asset_state("active.json", kBuild12);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "state path has no parent");
}

TEST_F(StateFile, FolderThatCannotBeCreatedFailsTheWrite) {
  // A regular file where the web-assets folder belongs, so the state folder cannot be created.
  write_text_file(temp_.path() / "web-assets", "a file where the folder belongs");
  Status written = write_asset_state(path("active.json"), kBuild12);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().rfind("could not create state directory: ", 0), 0u) << written.error();
}

TEST_F(StateFile, RecordThatCannotBeEncodedChangesNothing) {
  write_text_file(path("active.json"), kBuild12Text);
  ActiveAsset record = kBuild12;
  // A label the encoder refuses. The write must fail before any temporary file exists, so neither
  // file changes.
  record.label = "\xff";
  Status written = write_asset_state(path("active.json"), record);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().rfind("could not encode state: ", 0), 0u) << written.error();
  EXPECT_EQ(read_text_file(path("active.json")), kBuild12Text);
  EXPECT_FALSE(fs::exists(path("active.tmp")));
}

TEST_F(StateFile, MissingFolderOrInvalidFilesReadAsAbsentAndStayUntouched) {
  EXPECT_EQ(read_asset_state(path("active.json")), std::nullopt);
  fs::create_directories(path("next.json"));
  EXPECT_EQ(read_asset_state(path("next.json")), std::nullopt);
  // Empty text, a JSON null, a generation given as a string, and a record with leading bytes
  // before its brace must each read as absent from both readers, with the file's text left as it
  // was.
  for (const char* text : {"", "null", "{\"generation\":\"12\"}", "\xEF\xBB\xBF{\"generation\":12}"}) {
    write_text_file(path("confirm.json"), text);
    EXPECT_EQ(read_confirm_state(path("confirm.json")), std::nullopt) << text;
    EXPECT_EQ(read_asset_state(path("confirm.json")), std::nullopt) << text;
    EXPECT_EQ(read_text_file(path("confirm.json")), text);
  }
  // The folder standing at next.json is still a folder after the read.
  EXPECT_EQ(fs::directory_entry(path("next.json")).is_directory(), true);
  EXPECT_FALSE(fs::exists(path("confirm.tmp")));
}

// The file a start-up reads first: ten megabytes of open brackets are
// refused at the reader's depth limit instead of being held level by level.
TEST_F(StateFile, DeeplyNestedFileReadsAsAbsent) {
  write_text_file(path("active.json"), std::string(10'000'000, '['));
  EXPECT_EQ(read_asset_state(path("active.json")), std::nullopt);
}

TEST_F(StateFile, PipeInPlaceOfTheFileReadsAsAbsentWithoutWaiting) {
  fs::create_directories(path("active.json").parent_path());
  // A FIFO has no writer here, so a reader that opened it and waited for data would hang this
  // test; returning shows the reader does not wait.
  ASSERT_EQ(::mkfifo(path("active.json").c_str(), 0600), 0);
  EXPECT_EQ(read_asset_state(path("active.json")), std::nullopt);
}

}  // namespace
}  // namespace orvane::assets
