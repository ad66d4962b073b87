// Downloads through the real HTTP client against servers on loopback.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "documents/document_download.h"
#include "recorded_events.h"
#include "support/https_test_server.h"
#include "support/loopback_http_server.h"
#include "support/temp_dir.h"

namespace orvane::documents {
namespace {

namespace fs = std::filesystem;
using orvane::testing::LoopbackHttpServer;
using orvane::testing::LoopbackReply;
using test::context_in;
using test::entries_of;
using test::read_file;
using test::RecordedEvents;

// One loopback download scenario. The server binds to address while the URL names host, so a case
// can test a host spelled differently from the bind address, such as LOCALHOST or [::1].
struct HttpCase {
  std::string name;
  std::string address;  // the server's
  std::string host;     // in the URL
  // The status line and headers the server sends, then a body of the given byte count. In CutShort
  // only 600 of the announced 1000 bytes arrive, which leaves 400 remaining.
  LoopbackReply reply;
  std::string error;  // the start of the answer; empty: stored
  // Bytes expected on disk and in the final event's downloaded field; failing cases leave it at 0
  // and never read it.
  std::uint64_t stored_size;

  // gtest uses PrintTo to show a parameter; printing only the name keeps failure output short
  // instead of the default byte dump of the struct.
  friend void PrintTo(const HttpCase& c, std::ostream* os) { *os << c.name; }
};

class PlainHttpDownload : public ::testing::TestWithParam<HttpCase> {};

TEST_P(PlainHttpDownload, FetchesFromLoopbackOverHttp) {
  const HttpCase& c = GetParam();
  LoopbackHttpServer server(c.address);
  // Skip rather than fail: a machine that cannot bind the address, such as ::1 without IPv6, says
  // nothing about the downloader.
  if (!server.started()) GTEST_SKIP() << "cannot listen on " << c.address;
  server.set_reply(c.reply);
  orvane::testing::TempDir temp;
  RecordedEvents events;
  // The path has an encoded space and a query, so the test checks both the stored name (decoded,
  // query dropped) and the request line (kept as sent).
  const std::string url = "http://" + c.host + ":" + std::to_string(server.port()) + "/files/Invoice%20001.pdf?x=1";
  // No name is given, so the stored name comes from the URL's last path segment.
  auto result = download_document_file(context_in(temp.path(), events), url, std::nullopt);
  const fs::path folder = temp.path() / "orvane";
  if (!c.error.empty()) {
    ASSERT_FALSE(result);
    // rfind(prefix, 0) returns 0 only when the error starts with the prefix; whatever text the
    // client adds after it is not checked.
    EXPECT_EQ(result.error().rfind(c.error, 0), 0u) << result.error();
    // A failed download leaves nothing in the folder, not even a partial file.
    EXPECT_TRUE(entries_of(folder).empty());
    return;
  }
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->file_name, "Invoice 001.pdf");
  EXPECT_EQ(fs::file_size(folder / "Invoice 001.pdf"), c.stored_size);
  EXPECT_EQ(entries_of(folder), std::vector<std::string>{"Invoice 001.pdf"});
  const auto parsed = events.parsed();
  ASSERT_FALSE(parsed.empty());
  // The last event is always the done event, and its downloaded count equals the bytes stored.
  EXPECT_EQ(parsed.back()["state"], "done");
  EXPECT_EQ(parsed.back()["downloaded"], c.stored_size);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The request line keeps the %20 escape and the query exactly as written in the URL.
  EXPECT_NE(requests[0].find("GET /files/Invoice%20001.pdf?x=1 HTTP/1.1\r\n"), std::string::npos);
  EXPECT_NE(requests[0].find("\r\nCache-Control: no-cache"), std::string::npos);
  EXPECT_NE(requests[0].find("\r\nUser-Agent: Orvane/1.0.4"), std::string::npos);
}

// The name generator gives each instance its case name. NegativeLength fails inside the HTTP
// client, while OverflowingLength is accepted and read to the connection's end.
// AnnouncedOverTheLimit announces 209715201, one byte over 200 × 1048576, and is refused before
// its 10-byte body matters.
INSTANTIATE_TEST_SUITE_P(
    DownloadDocument, PlainHttpDownload,
    ::testing::Values(
        HttpCase{"Ipv4", "127.0.0.1", "127.0.0.1", {"HTTP/1.1 200 OK\r\nContent-Length: 300000", 300000}, "", 300000},
        HttpCase{"LocalhostName", "127.0.0.1", "LOCALHOST", {"HTTP/1.1 200 OK\r\nContent-Length: 5", 5}, "", 5},
        HttpCase{"Ipv6", "::1", "[::1]", {"HTTP/1.1 200 OK\r\nContent-Length: 5", 5}, "", 5},
        HttpCase{"NoLengthReadToTheEnd", "127.0.0.1", "127.0.0.1", {"HTTP/1.1 200 OK", 70000}, "", 70000},
        HttpCase{"PlusSignedLength", "127.0.0.1", "127.0.0.1", {"HTTP/1.1 200 OK\r\nContent-Length: +5", 5}, "", 5},
        // No length is announced: the body is read to the end of the connection.
        HttpCase{"OverflowingLength",
                 "127.0.0.1",
                 "127.0.0.1",
                 {"HTTP/1.1 200 OK\r\nContent-Length: 123456789012345678901", 5},
                 "",
                 5},
        // A length that cannot frame the body is a malformed response to the client.
        HttpCase{"NegativeLength",
                 "127.0.0.1",
                 "127.0.0.1",
                 {"HTTP/1.1 200 OK\r\nContent-Length: -5", 5},
                 "document request failed: ",
                 0},
        HttpCase{"NotFound",
                 "127.0.0.1",
                 "127.0.0.1",
                 {"HTTP/1.1 404 Not Found\r\nContent-Length: 3", 3},
                 "document request failed: http status: 404",
                 0},
        HttpCase{"AnnouncedOverTheLimit",
                 "127.0.0.1",
                 "127.0.0.1",
                 {"HTTP/1.1 200 OK\r\nContent-Length: 209715201", 10},
                 "document is larger than the 200 MB limit",
                 0},
        HttpCase{"CutShort",
                 "127.0.0.1",
                 "127.0.0.1",
                 {"HTTP/1.1 200 OK\r\nContent-Length: 1000", 600},
                 "could not read document: transfer closed with 400 bytes remaining to read",
                 0}),
    [](const auto& info) { return info.param.name; });

// The request line a server receives carries the URL as the standard writes
// it, whatever libcurl would make of the text on its own.
TEST(DocumentRequestLine, CarriesThePathAndQueryAsTheStandardWritesThem) {
  LoopbackHttpServer server;
  // ASSERT here, unlike the skip in the parameterised test: this server uses its default address
  // and must start.
  ASSERT_TRUE(server.started());
  server.set_reply({"HTTP/1.1 200 OK\r\nContent-Length: 1", 1});
  orvane::testing::TempDir temp;
  RecordedEvents events;
  // Each pair is the text appended to the URL and the request target the server must see.
  // Characters outside the path set or the query set are percent-encoded, and the sets differ:
  // backtick and braces stay raw only in the query. Non-ASCII bytes become upper-case hex escapes.
  // Existing escapes pass through unchanged, even malformed ones. Fragments are never sent, and
  // dot segments are resolved.
  const std::pair<std::string, std::string> cases[] = {
      {"/q?name=Q1 2025&x=a+b", "/q?name=Q1%202025&x=a+b"},
      {"/a\"<>`{}.pdf", "/a%22%3C%3E%60%7B%7D.pdf"},
      {"/x.pdf?q='\"<>`{}", "/x.pdf?q=%27%22%3C%3E`{}"},
      {"/caf\xc3\xa9.pdf?s=\xc3\xa9", "/caf%C3%A9.pdf?s=%C3%A9"},
      {"/a%20b%2fc.pdf?x=%2B%zz%e9", "/a%20b%2fc.pdf?x=%2B%zz%e9"},
      {"/x.pdf#part two", "/x.pdf"},
      {"/x.pdf?q=1#part", "/x.pdf?q=1"},
      {"/a/./b/../c.pdf", "/a/c.pdf"},
  };
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  // The server keeps every request it has received, so the count must grow by exactly one per
  // case.
  std::size_t sent = 0;
  for (const auto& [tail, target] : cases) {
    SCOPED_TRACE(tail);
    // A fixed name keeps naming out of the picture; the cases share one folder, and only the
    // request is checked.
    auto result = download_document_file(context_in(temp.path(), events), "http://" + host + tail, "doc.pdf");
    ASSERT_TRUE(result) << result.error();
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), ++sent);
    // Compares only the request line, which is the text before the first CRLF.
    EXPECT_EQ(requests.back().substr(0, requests.back().find("\r\n")), "GET " + target + " HTTP/1.1");
    // The Host header carries host and port as written in the URL.
    EXPECT_NE(requests.back().find("\r\nHost: " + host + "\r\n"), std::string::npos) << requests.back();
  }
}

// Members are initialised in declaration order: temp_ must come before server_ and home_, which
// both use temp_.path() in their initialisers.
class HttpsDownload : public ::testing::Test {
 protected:
  orvane::testing::TempDir temp_;
  orvane::testing::HttpsTestServer server_{temp_.path()};
  fs::path home_ = temp_.path() / "home";
  RecordedEvents events_;

  Result<DocumentResult> download(const std::string& path, std::optional<std::string_view> name) {
    DownloadSettings settings;
    // The factory gives the curl client the test server's CA file, so its certificate verifies.
    // The lambda captures this, so it is valid only while the fixture lives.
    settings.client = [this] { return make_curl_document_client({server_.ca_file().string()}); };
    return download_document_file(context_in(home_, events_), server_.base_url() + path, name, settings);
  }
};

TEST_F(HttpsDownload, StoresTheBodyWithThrottledEventsAndADoneEvent) {
  // 1 << 20 = 1,048,576 bytes, enough for progress events before the done event.
  const std::string body(1 << 20, 'p');
  server_.set_route("/docs/report.pdf", {200, body});
  auto result = download("/docs/report.pdf", std::nullopt);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->file_name, "report.pdf");
  EXPECT_EQ(read_file(home_ / "orvane" / "report.pdf"), body);
  const auto parsed = events_.parsed();
  ASSERT_GE(parsed.size(), 2u);
  // The first chunk always reports, the last one reaches the total.
  EXPECT_EQ(parsed[0]["state"], "downloading");
  // The second-to-last event is the final downloading one. It has already reached the full size
  // and 100 percent before done is sent.
  EXPECT_EQ(parsed[parsed.size() - 2]["downloaded"], body.size());
  EXPECT_EQ(parsed[parsed.size() - 2]["percent"], 100);
  // The done payload carries exactly these five keys; the JSON comparison fails on any extra or
  // missing field.
  EXPECT_EQ(parsed.back(), (nlohmann::json{{"fileName", "report.pdf"},
                                           {"downloaded", body.size()},
                                           {"total", body.size()},
                                           {"percent", 100},
                                           {"state", "done"}}));
}

TEST_F(HttpsDownload, FollowsARedirectToAnAllowedHost) {
  // A 302 whose target is on the same server, so the redirect stays on an allowed host.
  server_.set_route("/moved", {302, "", std::nullopt, server_.base_url() + "/target.txt"});
  server_.set_route("/target.txt", {200, "arrived"});
  // An explicit name, so the stored name comes from neither the first URL nor the redirected one.
  auto result = download("/moved", "kept.txt");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(read_file(home_ / "orvane" / "kept.txt"), "arrived");
}

TEST_F(HttpsDownload, AMissingDocumentLeavesNoTemporaryFile) {
  auto result = download("/absent.pdf", std::nullopt);
  ASSERT_FALSE(result);
  // A route that was never set answers 404, and the error text is exact, not a prefix.
  EXPECT_EQ(result.error(), "document request failed: http status: 404");
  EXPECT_TRUE(entries_of(home_ / "orvane").empty());
  // The request fails before any body arrives, so not even a downloading event is sent.
  EXPECT_TRUE(events_.payloads().empty());
}

TEST_F(HttpsDownload, TooManyRedirectsFailTheRequest) {
  // The route redirects to itself, so only the client's redirect limit can end the request.
  server_.set_route("/loop", {302, "", std::nullopt, server_.base_url() + "/loop"});
  auto result = download("/loop", std::nullopt);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "document request failed: too many redirects");
}

}  // namespace
}  // namespace orvane::documents
