#include "documents/document_save.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "documents/document_file.h"
#include "recorded_events.h"
#include "support/temp_dir.h"

namespace orvane::documents {
namespace {

namespace fs = std::filesystem;
using test::context_in;
using test::entries_of;
using test::read_file;
using test::RecordedEvents;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

std::string progress(std::string_view name, std::uint64_t downloaded, std::string_view total, std::string_view percent,
                     std::string_view state) {
  return R"({"fileName":")" + std::string(name) + R"(","downloaded":)" + std::to_string(downloaded) + R"(,"total":)" +
         std::string(total) + R"(,"percent":)" + std::string(percent) + R"(,"state":")" + std::string(state) + R"("})";
}

class SaveDocument : public ::testing::Test {
 protected:
  orvane::testing::TempDir temp_;
  fs::path home_ = temp_.path() / "home";
  fs::path folder_ = home_ / "orvane";
  RecordedEvents events_;

  Result<DocumentResult> save(std::string_view name, std::string_view content,
                              std::uint64_t max_bytes = MAX_DOCUMENT_BYTES) {
    return save_document_file(context_in(home_, events_), name, bytes_of(content), max_bytes);
  }
};

struct NameCase {
  std::string requested;
  std::string stored;
};

TEST_F(SaveDocument, StoresUnderTheSanitisedNameWithItsEvents) {
  const std::vector<NameCase> cases{
      {"report.pdf", "report.pdf"},
      {"   ", "document"},
      {"", "document"},
      {"a/b:c.pdf", "a-b-c.pdf"},
      {" Quarterly report: Q1/Q2 .pdf", "Quarterly report- Q1-Q2 .pdf"},
      {"../../escape.txt", "-..-escape.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requested);
    RecordedEvents events;
    auto saved = save_document_file(context_in(home_, events), c.requested, bytes_of("hello"));
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->file_name, c.stored);
    EXPECT_EQ(saved->path, (folder_ / c.stored).string());
    EXPECT_EQ(saved->folder, "~/orvane");
    EXPECT_EQ(saved->platform, "desktop");
    EXPECT_FALSE(saved->shared);
    EXPECT_EQ(read_file(folder_ / c.stored), "hello");
    EXPECT_EQ(events.payloads(), (std::vector<std::string>{progress(c.stored, 5, "5", "100", "downloading"),
                                                           progress(c.stored, 5, "5", "100", "done")}));
    fs::remove(folder_ / c.stored);
  }
  EXPECT_TRUE(entries_of(folder_).empty());
}

TEST_F(SaveDocument, ASecondSaveOfTheSameNameIsNumberedWhileItsEventsKeepTheName) {
  ASSERT_TRUE(save("report.pdf", "one"));
  auto second = save("report.pdf", "two");
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->file_name, "report (2).pdf");
  EXPECT_EQ(second->path, (folder_ / "report (2).pdf").string());
  EXPECT_EQ(read_file(folder_ / "report.pdf"), "one");
  EXPECT_EQ(read_file(folder_ / "report (2).pdf"), "two");
  const auto payloads = events_.payloads();
  ASSERT_EQ(payloads.size(), 4u);
  EXPECT_EQ(payloads[2], progress("report.pdf", 3, "3", "100", "downloading"));
  EXPECT_EQ(payloads[3], progress("report.pdf", 3, "3", "100", "done"));
}

TEST_F(SaveDocument, AnEmptyDocumentGivesAnEmptyFile) {
  auto saved = save("empty.txt", "");
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(fs::file_size(folder_ / "empty.txt"), 0u);
  EXPECT_EQ(events_.payloads(), (std::vector<std::string>{progress("empty.txt", 0, "0", "null", "downloading"),
                                                          progress("empty.txt", 0, "0", "100", "done")}));
}

TEST_F(SaveDocument, TheSizeLimitIsInclusiveAndCheckedBeforeAnythingElse) {
  EXPECT_EQ(MAX_DOCUMENT_BYTES, 209'715'200u);
  auto over = save("big.bin", "12345", 4);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "document is larger than the 200 MB limit");
  EXPECT_FALSE(fs::exists(home_));
  EXPECT_TRUE(events_.payloads().empty());

  auto exact = save("big.bin", "1234", 4);
  ASSERT_TRUE(exact) << exact.error();
  EXPECT_EQ(read_file(folder_ / "big.bin"), "1234");
}

struct FailureCase {
  std::string name;
  // Prepares the home folder so that the save fails at one step.
  std::function<void(const fs::path& home)> prepare;
  Result<DocumentContext> (*context)(const fs::path& home, RecordedEvents& events);
  std::string error;
  std::size_t events;
};

Result<DocumentContext> without_home(const fs::path&, RecordedEvents& events) {
  return DocumentContext{[]() -> Result<fs::path> { return make_error("unknown path"); }, events.emitter()};
}

class SaveFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SaveFailure, AnswersTheStepsTextAndLeavesNoTemporaryFile) {
  const FailureCase& c = GetParam();
  orvane::testing::TempDir temp;
  const fs::path home = temp.path() / "home";
  fs::create_directories(home);
  if (c.prepare) c.prepare(home);
  RecordedEvents events;
  auto context = c.context(home, events);
  ASSERT_TRUE(context);
  auto saved = save_document_file(*context, "report.pdf", bytes_of("content"));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), c.error);
  EXPECT_EQ(events.payloads().size(), c.events);
  EXPECT_FALSE(fs::exists(home / "orvane" / "report.pdf"));
  std::error_code ec;
  EXPECT_FALSE(fs::is_symlink(home / "orvane" / ".report.pdf.part", ec));
  EXPECT_FALSE(fs::is_regular_file(home / "orvane" / ".report.pdf.part", ec));
}

INSTANTIATE_TEST_SUITE_P(SaveDocument, SaveFailure,
                         ::testing::Values(FailureCase{"NoHomeFolder", nullptr, without_home,
                                                       "could not resolve the user home directory: unknown path", 0}),
                         [](const auto& info) { return info.param.name; });

TEST(SaveDocumentFolder, AFolderThatCannotBeCreatedNamesItsPath) {
  orvane::testing::TempDir temp;
  std::ofstream(temp.path() / "home") << "x";
  RecordedEvents events;
  auto saved = save_document_file(context_in(temp.path() / "home", events), "a.txt", bytes_of("a"));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "could not create " + (temp.path() / "home" / "orvane").string() + ": Not a directory");
}

// Files may grow to `bytes` only, as on a full disk; writes past it fail with
// EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved_;
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_handler_);
  }

 private:
  rlimit saved_{};
  void (*previous_handler_)(int) = SIG_DFL;
};

TEST(SaveDocumentWrite, AFailedWriteSendsOneFullDownloadingEventFirstAndLeavesNothing) {
  for (TemporaryFiles kind : {TemporaryFiles::unnamed_when_possible, TemporaryFiles::named}) {
    orvane::testing::TempDir temp;
    fs::create_directories(temp.path() / "orvane");
    RecordedEvents events;
    DocumentContext context = context_in(temp.path(), events);
    context.temporary_files = kind;
    Result<DocumentResult> saved = make_error("not run");
    {
      FileSizeLimit limit(3);
      saved = save_document_file(context, "report.pdf", bytes_of("content"));
    }
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "could not save document: File too large");
    EXPECT_EQ(events.payloads(), std::vector<std::string>{progress("report.pdf", 7, "7", "100", "downloading")});
    EXPECT_TRUE(entries_of(temp.path() / "orvane").empty());
  }
}

}  // namespace
}  // namespace orvane::documents
