/*
 * Tests fetch_bytes_limited against a local HTTPS test server. The parameterized cases pair one
 * route on "/file" with a byte limit and the expected body or error text; redirects land on
 * "/target". The fixture builds a temporary folder, a server whose certificate lives in it, and a
 * client that trusts that server's CA file. Two further tests check the request headers sent and
 * the refusal of a certificate the client does not trust.
 */
#include "assets/fetch_bytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/https_test_server.h"
#include "support/temp_dir.h"

namespace orvane::assets {
namespace {

using testing::HttpsRoute;

struct FetchCase {
  std::string test_name;
  // Lets gtest print a case by its name instead of dumping its bytes.
  friend void PrintTo(const FetchCase& c, std::ostream* os) { *os << c.test_name; }
  HttpsRoute route;
  // The largest body size passed to fetch_bytes_limited for this case.
  std::uint64_t limit;
  // Empty: the body is expected back; else the error's beginning, after
  // "{kind} {url}: " is put in front.
  std::string error_kind;
  // Exact error text after the prefix; when empty only the prefix is checked.
  std::string cause;
};

class FetchBytes : public ::testing::TestWithParam<FetchCase> {
 protected:
  // Declaration order is the initialization order: server_ needs temp_'s path and client_ needs
  // server_'s CA file, so these three must stay in this order.
  testing::TempDir temp_;
  testing::HttpsTestServer server_{temp_.path()};
  std::shared_ptr<HttpClient> client_ = make_curl_http_client({server_.ca_file().string()});
};

TEST_P(FetchBytes, AnswersBodyOrTheFailingStep) {
  const FetchCase& c = GetParam();
  server_.set_route("/file", c.route);
  // Set for every case so that a followed redirect has a 200 answer to reach.
  server_.set_route("/target", HttpsRoute{200, "moved here"});
  const std::string url = server_.base_url() + "/file";
  auto result = fetch_bytes_limited(*client_, url, c.limit, TransferSize::small);
  if (c.error_kind.empty()) {
    ASSERT_TRUE(result.ok()) << result.error();
    // RedirectFollowed is the only success case with status 302, and its body is the target's.
    const std::string expected = c.route.status == 302 ? "moved here" : c.route.body;
    EXPECT_EQ(std::string(result->begin(), result->end()), expected);
  } else {
    ASSERT_FALSE(result.ok());
    // An empty cause is libcurl's own text.
    if (c.cause.empty()) {
      EXPECT_TRUE(result.error().starts_with(c.error_kind + " " + url + ": ")) << result.error();
    } else {
      EXPECT_EQ(result.error(), c.error_kind + " " + url + ": " + c.cause);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Responses, FetchBytes,
    ::testing::Values(FetchCase{"BodyOfExactlyTheLimit", HttpsRoute{200, std::string(4096, 'a')}, 4096, "", ""},
                      FetchCase{"EmptyBody", HttpsRoute{200, ""}, 16, "", ""},
                      FetchCase{"OneByteOverTheLimit", HttpsRoute{200, std::string(4097, 'a')}, 4096,
                                "could not read response from", "the response body is larger than request limit: 4096"},
                      FetchCase{"NotFound", HttpsRoute{404, "gone"}, 4096, "request failed for", "http status: 404"},
                      FetchCase{"ServerError", HttpsRoute{500, "oops"}, 4096, "request failed for", "http status: 500"},
                      FetchCase{"RedirectFollowed", HttpsRoute{302, "", std::nullopt, "/target"}, 4096, "", ""},
                      // A 3xx that is not followed is no success, and its body no file.
                      FetchCase{"RedirectWithoutLocation", HttpsRoute{302, "moved"}, 4096, "request failed for",
                                "http status: 302, a redirect without a location"},
                      // 304 is no redirect.
                      FetchCase{"NotModified", HttpsRoute{304, ""}, 4096, "request failed for", "http status: 304"},
                      FetchCase{"MultipleChoices", HttpsRoute{300, "choose", std::nullopt, "/target"}, 4096,
                                "request failed for", "http status: 300, a redirect that is not followed"},
                      FetchCase{"BodyCutShort", HttpsRoute{200, "short", 100}, 4096, "could not read response from",
                                ""}),
    [](const auto& info) { return info.param.test_name; });

TEST(FetchBytesHeaders, SendsNoCacheAndAcceptAll) {
  testing::TempDir temp;
  testing::HttpsTestServer server(temp.path());
  server.set_route("/file", HttpsRoute{200, "x"});
  auto client = make_curl_http_client({server.ca_file().string()});
  ASSERT_TRUE(fetch_bytes_limited(*client, server.base_url() + "/file", 16, TransferSize::small).ok());
  // at(0) throws if the server recorded no request, failing the test instead of reading past the
  // end.
  const std::string head = server.requests().at(0).head;
  EXPECT_NE(head.find("GET /file HTTP/1.1\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nCache-Control: no-cache\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nAccept: */*\r\n"), std::string::npos) << head;
}

// Without the test's certificate the client must refuse the server.
TEST(FetchBytesTls, UntrustedCertificateFailsTheRequest) {
  testing::TempDir temp;
  testing::HttpsTestServer server(temp.path());
  server.set_route("/file", HttpsRoute{200, "x"});
  // Built without the server's CA file, so the test certificate is unknown to the client.
  auto client = make_curl_http_client();
  const std::string url = server.base_url() + "/file";
  auto result = fetch_bytes_limited(*client, url, 16, TransferSize::small);
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("request failed for " + url + ": ")) << result.error();
}

}  // namespace
}  // namespace orvane::assets
