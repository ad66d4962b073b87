#include "common/curl_transfer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/https_test_server.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::HttpsRoute;

TEST(DescribeDuration, NamesTheLargestWholeUnit) {
  EXPECT_EQ(describe_duration(30min), "30 minutes");
  EXPECT_EQ(describe_duration(60s), "1 minute");
  EXPECT_EQ(describe_duration(15s), "15 seconds");
  EXPECT_EQ(describe_duration(1s), "1 second");
  EXPECT_EQ(describe_duration(90s), "90 seconds");
  EXPECT_EQ(describe_duration(250ms), "250 milliseconds");
}

size_t keep_body(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// A GET of `path` on the server under the product's limits, keeping the body.
class Hops : public ::testing::Test {
 protected:
  testing::TempDir temp_;
  testing::HttpsTestServer server_{temp_.path()};
  std::string body_;
  std::vector<std::string> asked_;

  std::string get(const std::string& path, const HopCheck& check = {}) {
    CurlGet get(server_.base_url() + path, {}, server_.ca_file().string());
    CurlTransfer transfer(get, TransferLimits{});
    transfer.on_body(keep_body, &body_);
    if (check) {
      transfer.check_hops([this, check](const std::string& to) {
        asked_.push_back(to);
        return check(to);
      });
    }
    const CURLcode code = transfer.perform();
    return code == CURLE_OK ? "" : transfer.error_text(code);
  }
};

TEST_F(Hops, FollowsARelativeRedirectAsTheCheckAllows) {
  server_.set_route("/a", HttpsRoute{302, "redirect body", std::nullopt, "/b?x=1"});
  server_.set_route("/b", HttpsRoute{200, "arrived"});
  EXPECT_EQ(get("/a", [](const std::string& to) -> Result<std::string> { return to; }), "");
  EXPECT_EQ(body_, "arrived");  // the redirect's own body never reaches the caller
  EXPECT_EQ(asked_, std::vector<std::string>{server_.base_url() + "/b?x=1"});
}

TEST_F(Hops, ARefusedHopEndsTheRequestBeforeItIsMade) {
  server_.set_route("/a", HttpsRoute{302, "", std::nullopt, "/b"});
  server_.set_route("/b", HttpsRoute{200, "arrived"});
  EXPECT_EQ(get("/a", [](const std::string&) -> Result<std::string> { return Error{"not there"}; }), "not there");
  EXPECT_EQ(server_.request_count(), 1u);
  EXPECT_EQ(body_, "");
}

TEST_F(Hops, TheCheckChoosesTheUrlRequested) {
  server_.set_route("/a", HttpsRoute{302, "", std::nullopt, "/b"});
  server_.set_route("/c", HttpsRoute{200, "rewritten"});
  EXPECT_EQ(get("/a", [this](const std::string&) -> Result<std::string> { return server_.base_url() + "/c"; }), "");
  EXPECT_EQ(body_, "rewritten");
}

TEST_F(Hops, TenRedirectsAreFollowedAndAnEleventhIsNot) {
  for (int hop = 0; hop < 11; ++hop) {
    server_.set_route("/" + std::to_string(hop), HttpsRoute{302, "", std::nullopt, "/" + std::to_string(hop + 1)});
  }
  server_.set_route("/10", HttpsRoute{200, "ten"});
  EXPECT_EQ(get("/0"), "");
  EXPECT_EQ(body_, "ten");
  server_.set_route("/10", HttpsRoute{302, "", std::nullopt, "/11"});
  server_.set_route("/11", HttpsRoute{200, "eleven"});
  EXPECT_EQ(get("/0"), "too many redirects");
}

}  // namespace
}  // namespace orvane
