/*
 * Tests which certificates and which proxy routes the GET wrapper uses, against local servers. One
 * part sets the process-wide extra trusted CA file. It then checks which of two HTTPS servers a
 * request accepts: one that has its own CA file, and one issued by a test authority. The other
 * part sets a proxy in the environment through ProxyEnvironment. It counts the request lines the
 * misbehaving server logs as proxied, to see which hosts, exemptions and redirect hops went
 * through the proxy.
 */
#include "common/curl_get.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/curl_transfer.h"
#include "support/asset_files.h"
#include "support/https_test_server.h"
#include "support/misbehaving_server.h"
#include "support/proxy_environment.h"
#include "support/temp_dir.h"
#include "support/test_certificate_authority.h"

namespace orvane {
namespace {

// Write callback that accepts and drops every byte. libcurl aborts a transfer when a write
// callback returns anything other than size times count.
size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// Write callback that appends each block to the std::string given as its user pointer.
size_t keep(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// The outcome of one GET: empty when it succeeded, else libcurl's text.
std::string get(const std::string& url, const std::optional<std::string>& ca_file) {
  CurlGet request(url, {}, ca_file);
  // A null handle becomes a non-empty text, so callers that test empty() count it as a failed,
  // untrusted request.
  if (request.handle() == nullptr) return "no handle";
  curl_easy_setopt(request.handle(), CURLOPT_WRITEFUNCTION, discard);
  const CURLcode code = curl_easy_perform(request.handle());
  return code == CURLE_OK ? "" : request.error_text(code);
}

// The extra file is trusted on top of whatever store a request has: the
// system's, or a replacement given to the request.
class ExtraTrustedCa : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both servers answer the root path, so a GET succeeds exactly when its server's certificate
    // is trusted.
    own_ca_.set_route("/", {200, "own"});
    issued_.set_route("/", {200, "issued"});
  }
  // The extra CA file is one setting shared by every request, so it is cleared after each test to
  // keep later tests on the default.
  void TearDown() override { extra_trusted_ca_file().reset(); }

  testing::TempDir temp_;
  // Members are built in declaration order, so authority_ exists before issued_ is constructed
  // from it.
  testing::TestCertificateAuthority authority_{temp_.path()};
  testing::HttpsTestServer own_ca_{temp_.path()};
  testing::HttpsTestServer issued_{authority_};
};

TEST_F(ExtraTrustedCa, IsTrustedBesideTheRequestsOwnStore) {
  const std::string replacement = own_ca_.ca_file().string();
  const std::string empty_file = (temp_.path() / "empty.pem").string();
  testing::write_text_file(empty_file, "no certificate here\n");
  struct Case {
    const char* name;
    std::optional<std::string> extra;
    std::optional<std::string> request_ca;
    bool own_ca_trusted;
    bool issued_trusted;
  };
  // Each case sets the extra file and fetches from both servers with the request's own store,
  // either own_ca_'s file or, for nullopt, the system store. A file holding no certificate makes
  // both fetches fail.
  const Case cases[] = {
      {"no extra file", std::nullopt, replacement, true, false},
      {"extra beside a replaced store", authority_.ca_file().string(), replacement, true, true},
      {"extra beside the system store", authority_.ca_file().string(), std::nullopt, false, true},
      {"unreadable extra file fails closed", empty_file, replacement, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    extra_trusted_ca_file() = c.extra;
    EXPECT_EQ(get(own_ca_.base_url() + "/", c.request_ca).empty(), c.own_ca_trusted);
    EXPECT_EQ(get(issued_.base_url() + "/", c.request_ca).empty(), c.issued_trusted);
  }
}

// The environment's proxy serves every host but the loopback ones, in every
// form that names this machine, and the environment's own exemptions still
// hold beside them. A proxied request never leaves the machine: the proxy
// answers it itself.
TEST(EnvironmentProxy, NeverServesLoopbackHosts) {
  testing::TempDir temp;
  testing::MisbehavingServer server(temp.path());
  // Everything from the last colon of the direct URL, colon included, so each case's host is asked
  // on the server's own port.
  const std::string port = server.http_url().substr(server.http_url().rfind(':'));
  struct Case {
    const char* name;
    const char* host;
    const char* exempt_variable;  // null: no exemptions in the environment
    const char* exempted;
    bool proxied;
  };
  const Case cases[] = {
      {"loopback name", "localhost", nullptr, nullptr, false},
      {"name below localhost", "files.localhost", nullptr, nullptr, false},
      {"IPv4 loopback", "127.0.0.1", nullptr, nullptr, false},
      {"another IPv4 loopback address", "127.0.0.2", nullptr, nullptr, false},
      {"the last IPv4 loopback address", "127.255.255.254", nullptr, nullptr, false},
      {"IPv4 loopback in short form", "127.1", nullptr, nullptr, false},
      {"IPv4 loopback in hexadecimal", "0x7f.1", nullptr, nullptr, false},
      {"IPv6 loopback", "[::1]", nullptr, nullptr, false},
      {"IPv6 loopback written out", "[0:0:0:0:0:0:0:1]", nullptr, nullptr, false},
      {"IPv4-mapped loopback", "[::ffff:127.0.0.1]", nullptr, nullptr, false},
      {"IPv4-mapped loopback in hexadecimal", "[::ffff:7f00:2]", nullptr, nullptr, false},
      {"other host", "192.0.2.1", nullptr, nullptr, true},
      {"other host next to loopback", "128.0.0.1", nullptr, nullptr, true},
      {"other IPv6 host", "[2001:db8::1]", nullptr, nullptr, true},
      {"other IPv4-mapped host", "[::ffff:c000:201]", nullptr, nullptr, true},
      {"other name", "orvane.invalid", nullptr, nullptr, true},
      {"other host exempted", "192.0.2.1", "no_proxy", "192.0.2.1", false},
      {"other host exempted in upper case", "192.0.2.1", "NO_PROXY", "192.0.2.1", false},
      {"every host exempted", "192.0.2.1", "no_proxy", "*", false},
      {"another host exempted", "192.0.2.1", "no_proxy", "192.0.2.3", true},
      {"loopback beside another exempted host", "127.0.0.2", "no_proxy", "192.0.2.3", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The server keeps every proxied line across cases, so the count taken before each case
    // isolates the line this case adds.
    const std::size_t before = server.proxy_requests().size();
    {
      // The block scope removes the proxy and exemption variables before the next case sets its
      // own.
      testing::ProxyEnvironment environment(server.proxy_url());
      if (c.exempt_variable != nullptr) environment.set(c.exempt_variable, c.exempted);
      get(std::string("http://") + c.host + port + "/x", std::nullopt);
    }
    const auto proxied = server.proxy_requests();
    // A loopback or exempted host adds no line. A proxied one adds exactly one, the absolute-form
    // request line the proxy received.
    ASSERT_EQ(proxied.size(), before + (c.proxied ? 1 : 0));
    if (c.proxied) {
      EXPECT_EQ(proxied.back(), std::string("GET http://") + c.host + port + "/x HTTP/1.1");
    }
  }
}

// Each URL a request goes to is judged on its own host: a redirect from a
// loopback host to another one goes through the proxy, and a loopback URL
// after another one goes direct.
TEST(EnvironmentProxy, JudgesEveryHopOnItsOwnHost) {
  testing::TempDir temp;
  testing::MisbehavingServer server(temp.path());
  const std::string port = server.http_url().substr(server.http_url().rfind(':'));
  // An address outside loopback, so this URL goes through the proxy, which answers it with its own
  // body.
  const std::string away = "http://192.0.2.1" + port + "/x";
  server.serve_raw("/away",
                   "HTTP/1.1 302 Found\r\nLocation: " + away + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  server.serve("/home", "home");
  const testing::ProxyEnvironment environment(server.proxy_url());
  // Runs a request through CurlTransfer under default limits, returning the body on success or the
  // transfer's error text.
  const auto fetch = [](CurlGet& request) {
    CurlTransfer transfer(request, TransferLimits{});
    std::string body;
    transfer.on_body(keep, &body);
    const CURLcode code = transfer.perform();
    return code == CURLE_OK ? body : transfer.error_text(code);
  };

  CurlGet redirected(server.http_url() + "/away", {}, std::nullopt);
  // The first hop is loopback and goes direct. The redirect target is not, so only that second hop
  // appears in the proxy's log.
  EXPECT_EQ(fetch(redirected), "from the proxy");
  EXPECT_EQ(server.proxy_requests(), std::vector<std::string>{"GET " + away + " HTTP/1.1"});

  CurlGet moved(away, {}, std::nullopt);
  // go_to moves the request made for the non-loopback URL to a loopback one. A proxy count still
  // at one shows that this URL went direct.
  moved.go_to(server.http_url() + "/home");
  EXPECT_EQ(fetch(moved), "home");
  EXPECT_EQ(server.proxy_requests().size(), 1u);
}

}  // namespace
}  // namespace orvane
