#include "common/curl_transfer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/https_test_server.h"
#include "support/misbehaving_server.h"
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

size_t keep_line(char* data, size_t size, size_t count, void* user) {
  static_cast<std::vector<std::string>*>(user)->emplace_back(data, size * count);
  return size * count;
}

// Header lines of exactly `bytes` bytes in all (at least 10).
std::string padding(std::size_t bytes) {
  std::string lines;
  while (bytes - lines.size() >= 2 * 1024) lines += "X-Pad: " + std::string(1024 - 9, 'p') + "\r\n";
  return lines + "X-Pad: " + std::string(bytes - lines.size() - 9, 'p') + "\r\n";
}

// A 200 answer with a body of "ok" whose header block is `bytes` long.
std::string ok_with_headers_of(std::size_t bytes) {
  const std::string fixed = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n";
  return fixed + padding(bytes - fixed.size() - 2) + "\r\nok";
}

// Every header line of a request, of every hop and trailers included, counts
// against one budget.
class HeaderBudget : public ::testing::Test {
 protected:
  testing::TempDir temp_;
  testing::MisbehavingServer server_{temp_.path()};
  std::string body_;
  std::vector<std::string> lines_;

  std::string get(const std::string& path) {
    body_.clear();
    lines_.clear();
    CurlGet get(server_.http_url() + path, {}, std::nullopt);
    CurlTransfer transfer(get, TransferLimits{});
    transfer.on_header(keep_line, &lines_);
    transfer.on_body(keep_body, &body_);
    const CURLcode code = transfer.perform();
    return code == CURLE_OK ? "" : transfer.error_text(code);
  }
};

TEST_F(HeaderBudget, HoldsHeadersOfExactlyTheBudgetAndNoMore) {
  server_.serve_raw("/exact", ok_with_headers_of(MAX_HEADER_BYTES));
  server_.serve_raw("/over", ok_with_headers_of(MAX_HEADER_BYTES + 1));
  EXPECT_EQ(get("/exact"), "");
  EXPECT_EQ(body_, "ok");
  EXPECT_EQ(get("/over"), "the response headers are larger than 256 KiB");
  EXPECT_EQ(body_, "");
}

TEST_F(HeaderBudget, CountsEveryHop) {
  const std::size_t half = MAX_HEADER_BYTES / 2 + 1024;
  const std::string location = "HTTP/1.1 302 Found\r\nLocation: /ok\r\nContent-Length: 0\r\n";
  server_.serve_raw("/redirect", location + padding(half) + "\r\n");
  server_.serve_raw("/ok", ok_with_headers_of(half));
  EXPECT_EQ(get("/ok"), "");
  EXPECT_EQ(get("/redirect"), "the response headers are larger than 256 KiB");
  EXPECT_EQ(server_.requests_to("/ok"), 2u);
}

TEST_F(HeaderBudget, CountsTrailersWhichNoCallerSees) {
  const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n" +
                              padding(MAX_HEADER_BYTES / 2) + "\r\n5\r\nhello\r\n0\r\n";
  server_.serve_raw("/few", chunked + "X-Checksum: 1\r\nContent-Length: 99\r\n\r\n");
  server_.serve_raw("/many", chunked + padding(MAX_HEADER_BYTES / 2) + "\r\n");
  EXPECT_EQ(get("/few"), "");
  EXPECT_EQ(body_, "hello");
  ASSERT_FALSE(lines_.empty());
  EXPECT_EQ(lines_.back(), "\r\n");  // the end of the header block is the last line seen
  EXPECT_EQ(get("/many"), "the response headers are larger than 256 KiB");
}

}  // namespace
}  // namespace orvane
