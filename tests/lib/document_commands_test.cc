/*
 * Tests the save_document and download_document commands run through dispatch_from. Each test uses
 * a two-row table whose jobs are wrapped to count runs and to record whether they ran on the
 * runtime's blocking threads. SetUp points the shared home folder at the temp directory, so stored
 * files land under home/orvane. run dispatches a call and blocks until it settles. The cases cover
 * argument checks that reject before any job runs, file name cleanup, a missing home folder, jobs
 * that throw, a refused host, and a loopback download under a requested name.
 */
#include "lib/document_commands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "call_probe.h"
#include "lib/dispatch.h"
#include "shell/app_shared.h"
#include "support/loopback_http_server.h"
#include "support/temp_dir.h"

namespace orvane::lib {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::CallProbe;

// The compact answer text for a file stored under home/orvane, with its key order fixed, for exact
// comparison.
std::string result_json(const fs::path& home, const std::string& name) {
  return R"({"path":")" + (home / "orvane" / name).string() + R"(","fileName":")" + name +
         R"(","folder":"~/orvane","platform":"desktop","shared":false})";
}

class DocumentCommands : public ::testing::Test {
 protected:
  testing::TempDir temp_;
  // app_ holds this same object, so changing home_dir in SetUp or in a test changes what the jobs
  // see.
  std::shared_ptr<shell::AppShared> shared_ = std::make_shared<shell::AppShared>();
  shell::AppHandle app_{shared_};
  AsyncRuntime runtime_{1, 1};
  // Atomic because the wrapped jobs write these from a runtime thread while the test thread reads
  // them.
  std::atomic<int> jobs_run_{0};
  std::atomic<bool> job_on_blocking_thread_{false};

  void SetUp() override { shared_->home_dir = temp_.path(); }

  // Wraps a job so that the test sees where and whether it ran.
  template <typename Args>
  std::function<Result<documents::DocumentResult>(const shell::AppHandle&, const Args&)> watched(
      std::function<Result<documents::DocumentResult>(const shell::AppHandle&, const Args&)> job) {
    // Counts the run and records the thread kind before calling the job. A job that throws has
    // still been counted.
    return [this, job](const shell::AppHandle& app, const Args& args) {
      ++jobs_run_;
      job_on_blocking_thread_ = runtime_.on_blocking_thread();
      return job(app, args);
    };
  }

  std::vector<CommandRow> table(SaveDocumentJob save, DownloadDocumentJob download) {
    return {{"save_document", CommandMode::kAsync,
             async_runner<SaveDocumentArgs>(read_save_document_args, save_document_body(watched(std::move(save))))},
            {"download_document", CommandMode::kAsync,
             async_runner<DownloadDocumentArgs>(read_download_document_args,
                                                download_document_body(watched(std::move(download))))}};
  }

  // Uses EXPECT rather than ASSERT, so when nothing settles the failure is reported and a default
  // Settled is returned.
  test::Settled run(const std::vector<CommandRow>& rows, const std::string& command, json payload) {
    CallProbe probe(&runtime_);
    shell::Invoke call = probe.call(command, payload, app_);
    EXPECT_TRUE(dispatch_from(rows, call, runtime_));
    auto settled = probe.wait();
    EXPECT_TRUE(settled);
    return settled.value_or(test::Settled{});
  }
};

struct SaveCase {
  std::string name;
  json payload;
  bool ok;
  std::string answer;  // the JSON answer's file name, or the start of the rejection
  // False for cases where argument reading rejects, so the job must never start.
  bool job_runs;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class SaveDocumentCommand : public DocumentCommands, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveDocumentCommand, SavesOnTheBlockingPoolAndAnswersTheRecord) {
  const SaveCase& c = GetParam();
  test::Settled settled = run(table(save_document_task, download_document_task), "save_document", c.payload);
  // Settlement happens on a worker, not on the thread that dispatched.
  EXPECT_TRUE(settled.on_worker);
  EXPECT_EQ(settled.ok, c.ok) << settled.json;
  EXPECT_EQ(jobs_run_, c.job_runs ? 1 : 0);
  if (c.ok) {
    EXPECT_TRUE(job_on_blocking_thread_);
    EXPECT_EQ(settled.json, result_json(temp_.path(), c.answer));
    // The stored file is exactly as long as the data array: two bytes for "Stored".
    EXPECT_EQ(fs::file_size(temp_.path() / "orvane" / c.answer), c.payload["data"].size());
  } else {
    // rfind with position 0 is a starts-with check on the rejection text.
    EXPECT_EQ(json::parse(settled.json).get<std::string>().rfind(c.answer, 0), 0u) << settled.json;
    // A rejected call must not even create the documents folder.
    EXPECT_FALSE(fs::exists(temp_.path() / "orvane"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    DocumentCommands, SaveDocumentCommand,
    ::testing::Values(SaveCase{"Stored",
                               {{"fileName", "report.pdf"}, {"data", {104, 105}}, {"mimeType", "application/pdf"}},
                               true,
                               "report.pdf",
                               true},
                      SaveCase{"MimeTypeNull",
                               {{"fileName", "a/b:c.pdf"}, {"data", json::array()}, {"mimeType", nullptr}},
                               true,
                               "a-b-c.pdf",
                               true},
                      SaveCase{"MimeTypeMissing", {{"fileName", "   "}, {"data", {1}}}, true, "document", true},
                      SaveCase{"MimeTypeNumber",
                               {{"fileName", "a.pdf"}, {"data", {1}}, {"mimeType", 5}},
                               false,
                               "invalid args `mimeType` for command `save_document`",
                               false},
                      SaveCase{"ByteOutOfRange",
                               {{"fileName", "a.pdf"}, {"data", {256}}},
                               false,
                               "invalid args `data` for command `save_document`",
                               false}),
    [](const auto& info) { return info.param.name; });

TEST_F(DocumentCommands, AMissingHomeFolderAnswersTheLookupText) {
  // With an empty home path the folder lookup fails, and its text is the whole answer.
  shared_->home_dir.clear();
  test::Settled settled =
      run(table(save_document_task, download_document_task), "save_document", {{"fileName", "a.pdf"}, {"data", {1}}});
  EXPECT_FALSE(settled.ok);
  EXPECT_EQ(settled.json, R"("could not resolve the user home directory: unknown path")");
}

struct JobFailureCase {
  std::string command;
  json payload;
  std::string text;
};

TEST_F(DocumentCommands, AJobThatThrowsIsAFailedTaskAndAnErrorTextPassesUnchanged) {
  // The auto parameter lets one lambda convert to both job types. The thrown text is wrapped as
  // "<save|download> task failed: the job threw an exception: <what>".
  auto throwing = [](const shell::AppHandle&, const auto&) -> Result<documents::DocumentResult> {
    throw std::runtime_error("disk vanished");
  };
  const auto rows = table(throwing, throwing);
  const std::vector<JobFailureCase> cases{
      {"save_document",
       {{"fileName", "a.pdf"}, {"data", {1}}},
       R"("save task failed: the job threw an exception: disk vanished")"},
      {"download_document",
       {{"url", "https://orvane.cloud/a.pdf"}},
       R"("download task failed: the job threw an exception: disk vanished")"},
  };
  for (const auto& c : cases) {
    test::Settled settled = run(rows, c.command, c.payload);
    EXPECT_FALSE(settled.ok);
    EXPECT_EQ(settled.json, c.text);
  }
  // The real download job refuses this host. Its error text arrives as is, without the task-failed
  // prefix.
  test::Settled refused = run(table(save_document_task, download_document_task), "download_document",
                              {{"url", "https://example.com/a.pdf"}, {"fileName", nullptr}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.json, R"("document URL host is not allowed")");
}

TEST_F(DocumentCommands, DownloadsFromLoopbackWithTheRequestedName) {
  testing::LoopbackHttpServer server;
  ASSERT_TRUE(server.started());
  // The server answers with four 'z' bytes, which the check below reads back from the stored file.
  server.set_reply({"HTTP/1.1 200 OK\r\nContent-Length: 4", 4, 'z'});
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/x.bin";
  // Plain HTTP to loopback is accepted here, and the given fileName is used instead of the URL's
  // "x.bin".
  test::Settled settled = run(table(save_document_task, download_document_task), "download_document",
                              {{"url", url}, {"fileName", "kept.bin"}});
  ASSERT_TRUE(settled.ok) << settled.json;
  EXPECT_TRUE(job_on_blocking_thread_);
  EXPECT_EQ(settled.json, result_json(temp_.path(), "kept.bin"));
  std::ifstream in(temp_.path() / "orvane" / "kept.bin");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "zzzz");
}

}  // namespace
}  // namespace orvane::lib
