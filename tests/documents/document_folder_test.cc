#include "documents/document_folder.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "common/log.h"
#include "support/temp_dir.h"

namespace orvane::documents {
namespace {

HomeDirLookup home_at(const std::filesystem::path& dir) {
  return [dir]() -> Result<std::filesystem::path> { return dir; };
}

HomeDirLookup no_home() {
  return []() -> Result<std::filesystem::path> { return make_error("unknown path"); };
}

// Collects the records of the documents logger while it lives.
class LogCapture {
 public:
  LogCapture() : sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(out_)) {
    sink_->set_pattern("%l|%v");
    logger(DOCUMENTS_LOG_TARGET)->sinks().push_back(sink_);
  }
  ~LogCapture() {
    auto& sinks = logger(DOCUMENTS_LOG_TARGET)->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  }
  std::string text() const { return out_.str(); }

 private:
  std::ostringstream out_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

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
  auto home = tmp.path() / "deep" / "home";
  LogCapture log;
  ensure_document_folder(home_at(home));
  EXPECT_TRUE(std::filesystem::is_directory(home / "orvane"));
  ensure_document_folder(home_at(home));
  EXPECT_TRUE(std::filesystem::is_directory(home / "orvane"));
  EXPECT_EQ(log.text(), "");
}

TEST(DocumentFolder, EnsureLogsAWarningWhenAFileBlocksTheFolder) {
  testing::TempDir home;
  std::ofstream(home.path() / "orvane") << "in the way";
  LogCapture log;
  ensure_document_folder(home_at(home.path()));
  auto text = log.text();
  auto expected_start = "warning|could not create document folder " + (home.path() / "orvane").string() + ": ";
  EXPECT_EQ(text.rfind(expected_start, 0), 0u) << text;
  EXPECT_GT(text.size(), expected_start.size() + 1);
}

TEST(DocumentFolder, EnsureDropsALookupFailureSilently) {
  LogCapture log;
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
