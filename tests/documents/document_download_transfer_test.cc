// A document download against misbehaving servers: every case ends within its
// limits with an error, leaves no file behind, and a normal download succeeds
// right after.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "documents/document_download.h"
#include "recorded_events.h"
#include "support/misbehaving_server.h"
#include "support/temp_dir.h"

namespace orvane::documents {
namespace {

using orvane::testing::MisbehaviourCase;
using test::context_in;
using test::entries_of;
using test::RecordedEvents;

const std::string kPath = "/files/report.pdf";

class DocumentDownloadTransfer : public ::testing::TestWithParam<MisbehaviourCase> {
 protected:
  orvane::testing::TempDir temp_;
  orvane::testing::MisbehavingServer server_{temp_.path()};
  RecordedEvents events_;

  Result<DocumentResult> download() {
    DownloadSettings settings;
    settings.client = [this] {
      return make_curl_document_client({server_.ca_file().string(), orvane::testing::quick_transfer_policy()});
    };
    return download_document_file(context_in(temp_.path(), events_), server_.https_url() + kPath, std::nullopt,
                                  settings);
  }
};

TEST_P(DocumentDownloadTransfer, EndsWithAnErrorAndLeavesNoFile) {
  const MisbehaviourCase& c = GetParam();
  server_.misbehave(kPath, c.behaviour);

  const auto started = std::chrono::steady_clock::now();
  auto failed = download();
  ASSERT_FALSE(failed) << failed->path;
  // A hang guard ten times the 6 s limit, not a speed check.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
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

INSTANTIATE_TEST_SUITE_P(Requests, DocumentDownloadTransfer,
                         ::testing::ValuesIn(orvane::testing::misbehaviour_cases(true)),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace orvane::documents
