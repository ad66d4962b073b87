// A document download against misbehaving servers: every case ends within its
// limits with an error, in flat memory, leaves no file behind, and a normal
// download succeeds right after.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "documents/document_download.h"
#include "recorded_events.h"
#include "support/misbehaving_server.h"
#include "support/peak_memory.h"
#include "support/proxy_environment.h"
#include "support/temp_dir.h"

namespace orvane::documents {
namespace {

using orvane::testing::MisbehaviourCase;
using test::context_in;
using test::entries_of;
using test::RecordedEvents;

const std::string kPath = "/files/report.pdf";

class DocumentServer : public ::testing::Test {
 protected:
  orvane::testing::TempDir temp_;
  orvane::testing::MisbehavingServer server_{temp_.path()};
  RecordedEvents events_;

  Result<DocumentResult> download() { return download(server_.https_url() + kPath); }

  Result<DocumentResult> download(const std::string& url) {
    DownloadSettings settings;
    settings.client = [this] {
      return make_curl_document_client({server_.ca_file().string(), orvane::testing::quick_transfer_policy()});
    };
    return download_document_file(context_in(temp_.path(), events_), url, std::nullopt, settings);
  }
};

class DocumentDownloadTransfer : public DocumentServer, public ::testing::WithParamInterface<MisbehaviourCase> {};

TEST_P(DocumentDownloadTransfer, EndsWithAnErrorAndLeavesNoFile) {
  const MisbehaviourCase& c = GetParam();
  server_.misbehave(kPath, c.behaviour);

  const auto started = std::chrono::steady_clock::now();
  const orvane::testing::PeakMemory memory;
  auto failed = download();
  ASSERT_FALSE(failed) << failed->path;
  // A hang guard ten times the 6 s limit, not a speed check.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
  if (c.floods) {
    EXPECT_LT(memory.growth(), orvane::testing::FLAT_MEMORY_BYTES);
  }
  EXPECT_TRUE(failed.error().starts_with("document request failed: ") ||
              failed.error().starts_with("could not read document: ") ||
              failed.error() == "document is larger than the 200 MB limit")
      << failed.error();
  EXPECT_TRUE(orvane::testing::names_one_of(failed.error(), c.any_of)) << failed.error();
  EXPECT_EQ(server_.plain_requests(), 0u);
  EXPECT_TRUE(entries_of(temp_.path() / "orvane").empty());

  server_.serve(kPath, "%PDF-1.7 report");
  auto stored = download();
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(entries_of(temp_.path() / "orvane"), std::vector<std::string>{"report.pdf"});
}

// Plain HTTP from a loopback host included: what the proxy would answer must
// never be stored as the document.
TEST_F(DocumentServer, LoopbackDownloadsNeverGoThroughTheEnvironmentsProxy) {
  const orvane::testing::ProxyEnvironment proxy(server_.proxy_url());
  server_.serve(kPath, "%PDF-1.7 report");
  const std::string port = server_.http_url().substr(server_.http_url().rfind(':'));
  for (const std::string& url :
       {server_.https_url() + kPath, server_.http_url() + kPath, "http://localhost" + port + kPath}) {
    SCOPED_TRACE(url);
    auto stored = download(url);
    ASSERT_TRUE(stored) << stored.error();
    EXPECT_EQ(test::read_file(stored->path), "%PDF-1.7 report");
  }
  EXPECT_EQ(server_.proxy_requests(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Requests, DocumentDownloadTransfer,
                         ::testing::ValuesIn(orvane::testing::misbehaviour_cases(true)),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace orvane::documents
