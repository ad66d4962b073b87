// The document commands as the page sees them through the in-process shell:
// the answer and the progress events its listener receives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "lib/dispatch.h"
#include "lib/document_commands.h"
#include "shell_event_listener.h"
#include "support/loopback_http_server.h"
#include "support/temp_dir.h"

namespace orvane::lib {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// total and percent are json so a case can expect null. For example, saving zero bytes reports
// percent null while downloading and 100 when done.
json progress(const std::string& name, std::uint64_t downloaded, json total, json percent, const std::string& state) {
  return {{"fileName", name}, {"downloaded", downloaded}, {"total", total}, {"percent", percent}, {"state", state}};
}

struct PageCase {
  std::string name;
  std::vector<std::string> existing;  // files already in the documents folder
  std::string command;
  json args;  // "{url}" in `url` is replaced by the loopback server's address
  bool ok;
  std::string answer;  // the stored file's name, or the rejection
  std::vector<json> events;

  friend void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }
};

class DocumentCommandsInShell : public ::testing::TestWithParam<PageCase> {
 protected:
  // Every page invoke goes through dispatch_from with this fixture's two-row table, so only
  // save_document and download_document are handled. The lambda captures this, so table_ and
  // runtime_ must outlive the app.
  shell::Builder builder() {
    auto builder = testing::builder_with_scheme();
    builder.invoke_handler([this](shell::Invoke& call) { return dispatch_from(table_, call, runtime_); });
    return builder;
  }

  // The command answers report this folder as "~/orvane".
  fs::path folder() const { return temp_.path() / "home" / "orvane"; }

  testing::TempDir temp_;
  AsyncRuntime runtime_{2, 1};
  // Both rows use the real jobs. Declared above app_ so it is already built when builder() runs in
  // app_'s initializer.
  const std::vector<CommandRow> table_{
      {"save_document", CommandMode::kAsync,
       async_runner<SaveDocumentArgs>(read_save_document_args, save_document_body(save_document_task))},
      {"download_document", CommandMode::kAsync,
       async_runner<DownloadDocumentArgs>(read_download_document_args,
                                          download_document_body(download_document_task))}};
  // Declared last because its initializer calls builder(), which needs table_ and runtime_. It
  // collects the "orvane-download-progress" events the commands emit.
  test::ListeningApp app_{builder(), temp_.path(), "orvane-download-progress"};
};

TEST_P(DocumentCommandsInShell, AnswersThePageAndSendsItsEvents) {
  const PageCase& c = GetParam();
  testing::LoopbackHttpServer server;
  ASSERT_TRUE(server.started());
  // Each download receives a 200 response with a three-byte body of 'q', so downloads report 3 of
  // 3.
  server.set_reply({"HTTP/1.1 200 OK\r\nContent-Length: 3", 3, 'q'});
  // Files made beforehand force a name collision; saving report.pdf over an existing one stores
  // "report (2).pdf".
  for (const auto& name : c.existing) {
    fs::create_directories(folder());
    std::ofstream(folder() / name) << "taken";
  }
  json args = c.args;
  if (args.contains("url")) {
    std::string url = args["url"];
    // Swaps the five-character "{url}" marker for the server's loopback address and port.
    if (auto at = url.find("{url}"); at != std::string::npos) {
      url.replace(at, 5, "http://127.0.0.1:" + std::to_string(server.port()));
    }
    args["url"] = url;
  }
  testing::PageReply reply = app_.runtime().invoke("main", c.command, args).get();
  // Asserts ok first, so a wrong outcome stops before the answer is compared.
  ASSERT_EQ(reply.ok, c.ok) << reply.value;
  if (c.ok) {
    EXPECT_EQ(reply.value, (json{{"path", (folder() / c.answer).string()},
                                 {"fileName", c.answer},
                                 {"folder", "~/orvane"},
                                 {"platform", "desktop"},
                                 {"shared", false}}));
  } else {
    EXPECT_EQ(reply.value, c.answer);
  }
  // Events must match in count, order and content; a refused call expects none.
  EXPECT_EQ(app_.events(), c.events);
}

INSTANTIATE_TEST_SUITE_P(
    DocumentCommands, DocumentCommandsInShell,
    ::testing::Values(
        PageCase{"Save",
                 {},
                 "save_document",
                 {{"fileName", "report.pdf"}, {"data", {1, 2, 3, 4}}},
                 true,
                 "report.pdf",
                 {progress("report.pdf", 4, 4, 100, "downloading"), progress("report.pdf", 4, 4, 100, "done")}},
        PageCase{"SaveEmptyUnderATakenName",
                 {"report.pdf"},
                 "save_document",
                 {{"fileName", "report.pdf"}, {"data", json::array()}, {"mimeType", "application/pdf"}},
                 true,
                 "report (2).pdf",
                 {progress("report.pdf", 0, 0, nullptr, "downloading"), progress("report.pdf", 0, 0, 100, "done")}},
        PageCase{
            "Download",
            {},
            "download_document",
            {{"url", "{url}/files/Invoice%20001.pdf"}},
            true,
            "Invoice 001.pdf",
            {progress("Invoice 001.pdf", 3, 3, 100, "downloading"), progress("Invoice 001.pdf", 3, 3, 100, "done")}},
        PageCase{"DownloadRefused",
                 {},
                 "download_document",
                 {{"url", "http://orvane.cloud/a.pdf"}, {"fileName", "a.pdf"}},
                 false,
                 "document URL must use HTTPS",
                 {}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace orvane::lib
