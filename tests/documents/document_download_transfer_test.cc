// A document download against misbehaving servers, with the environment's
// proxy pointing at a recording one: every broken case ends within its limits
// with an error, in flat memory, leaves no file behind (no part file either),
// and a normal download succeeds right after; an answer that arrives whole is
// stored as it was sent. No request goes through the proxy.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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
// Longer than the ten bytes of the conflicting lengths and the five of the
// chunked answer's Content-Length, and more than one chunk.
const std::string kDocument = "%PDF-1.7 report " + std::string(1'500, 'r');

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
  const orvane::testing::ProxyEnvironment proxy(server_.proxy_url());
  server_.serve(kPath, kDocument);
  server_.misbehave(kPath, c.behaviour);

  const auto started = std::chrono::steady_clock::now();
  const orvane::testing::PeakMemory memory;
  auto failed = download();
  EXPECT_EQ(server_.proxy_requests(), std::vector<std::string>{});
  if (c.succeeds()) {
    ASSERT_TRUE(failed) << failed.error();
    EXPECT_EQ(entries_of(temp_.path() / "orvane"), std::vector<std::string>{"report.pdf"});
    EXPECT_EQ(test::read_file(failed->path), kDocument);
    // A Content-Length that the framing overrides is no total either.
    for (const nlohmann::json& event : events_.parsed()) {
      if (event["state"] == "downloading") {
        EXPECT_TRUE(event["total"].is_null() || event["total"] == kDocument.size()) << event.dump();
      }
    }
    return;
  }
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
  EXPECT_TRUE(c.named_by(failed.error())) << failed.error();
  EXPECT_EQ(server_.plain_requests(), 0u);
  EXPECT_TRUE(entries_of(temp_.path() / "orvane").empty());

  server_.serve(kPath, kDocument);
  auto stored = download();
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(entries_of(temp_.path() / "orvane"), std::vector<std::string>{"report.pdf"});
  EXPECT_EQ(test::read_file(stored->path), kDocument);
  EXPECT_EQ(server_.proxy_requests(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Requests, DocumentDownloadTransfer,
                         ::testing::ValuesIn(orvane::testing::misbehaviour_cases(true)),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace orvane::documents
