/*
 * Tests CurlTransfer, which runs a CurlGet under TransferLimits, against an HTTPS test server and
 * a server that sends raw answers byte for byte. The tests cover redirects followed and checked
 * through check_hops, and one header budget shared by every hop and by trailers. They also cover
 * which cut-short or conflicting answers fail, the texts for refused final statuses, and how
 * durations are worded. A last test pins the line limits of libcurl itself, which the transfer's
 * texts depend on. Each fixture builds a fresh request per get and returns an empty string on
 * success, else the transfer's error text.
 */
#include "common/curl_transfer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/https_test_server.h"
#include "support/misbehaving_server.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::HttpsRoute;

// 60s is a whole minute and reads "1 minute", while 90s is not a whole minute and stays in
// seconds. Only a count of one takes the singular.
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

  // When a check is given, it is wrapped so each URL the transfer asks about is recorded in
  // asked_. The check then returns the URL to request or an error.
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
  // The last field is the Location sent. It is relative here, and asked_ shows that the check
  // receives it resolved against the server's base URL.
  server_.set_route("/a", HttpsRoute{302, "redirect body", std::nullopt, "/b?x=1"});
  server_.set_route("/b", HttpsRoute{200, "arrived"});
  EXPECT_EQ(get("/a", [](const std::string& to) -> Result<std::string> { return to; }), "");
  EXPECT_EQ(body_, "arrived");  // the redirect's own body never reaches the caller
  EXPECT_EQ(asked_, std::vector<std::string>{server_.base_url() + "/b?x=1"});
}

TEST_F(Hops, ARefusedHopEndsTheRequestBeforeItIsMade) {
  server_.set_route("/a", HttpsRoute{302, "", std::nullopt, "/b"});
  server_.set_route("/b", HttpsRoute{200, "arrived"});
  // The refusal comes before any request to /b, so the server counts only the first request and no
  // body reaches the caller.
  EXPECT_EQ(get("/a", [](const std::string&) -> Result<std::string> { return Error{"not there"}; }), "not there");
  EXPECT_EQ(server_.request_count(), 1u);
  EXPECT_EQ(body_, "");
}

TEST_F(Hops, TheCheckChoosesTheUrlRequested) {
  server_.set_route("/a", HttpsRoute{302, "", std::nullopt, "/b"});
  server_.set_route("/c", HttpsRoute{200, "rewritten"});
  // The check ignores the Location /b and returns /c, so the transfer goes where the check says,
  // not where the server pointed.
  EXPECT_EQ(get("/a", [this](const std::string&) -> Result<std::string> { return server_.base_url() + "/c"; }), "");
  EXPECT_EQ(body_, "rewritten");
}

TEST_F(Hops, TenRedirectsAreFollowedAndAnEleventhIsNot) {
  // Routes /0 through /10 each redirect to the next. With /10 then answering 200, /0 takes exactly
  // ten redirects. Making /10 redirect again adds an eleventh, which fails.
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

// Header callback that stores each line as delivered, CRLF included.
size_t keep_line(char* data, size_t size, size_t count, void* user) {
  static_cast<std::vector<std::string>*>(user)->emplace_back(data, size * count);
  return size * count;
}

// Header lines of exactly `bytes` bytes in all (at least 10).
std::string padding(std::size_t bytes) {
  // A full line is 1024 bytes: seven for the name and separator, 1015 fill bytes and the CRLF,
  // hence the 9 taken off the fill. The loop stops once fewer than 2 KiB remain, and the last line
  // takes the rest. For 3000: one full line, then a last line of 1976 bytes with 1967 fill.
  std::string lines;
  while (bytes - lines.size() >= 2 * 1024) lines += "X-Pad: " + std::string(1024 - 9, 'p') + "\r\n";
  return lines + "X-Pad: " + std::string(bytes - lines.size() - 9, 'p') + "\r\n";
}

// A 200 answer with a body of "ok" whose header block is `bytes` long.
std::string ok_with_headers_of(std::size_t bytes) {
  const std::string fixed = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n";
  // The header block is the fixed lines, the padding and the closing CRLF, so two bytes are taken
  // off for that CRLF to make the block exactly `bytes` long.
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
  // Exactly the budget succeeds, and one byte more fails before any body is delivered.
  server_.serve_raw("/exact", ok_with_headers_of(MAX_HEADER_BYTES));
  server_.serve_raw("/over", ok_with_headers_of(MAX_HEADER_BYTES + 1));
  EXPECT_EQ(get("/exact"), "");
  EXPECT_EQ(body_, "ok");
  EXPECT_EQ(get("/over"), "the response headers are larger than 256 KiB");
  EXPECT_EQ(body_, "");
}

TEST_F(HeaderBudget, CountsEveryHop) {
  // Each response alone fits at a little over half the budget. A redirect and its target together
  // exceed it, which shows the budget spans the whole request.
  const std::size_t half = MAX_HEADER_BYTES / 2 + 1024;
  const std::string location = "HTTP/1.1 302 Found\r\nLocation: /ok\r\nContent-Length: 0\r\n";
  server_.serve_raw("/redirect", location + padding(half) + "\r\n");
  server_.serve_raw("/ok", ok_with_headers_of(half));
  EXPECT_EQ(get("/ok"), "");
  EXPECT_EQ(get("/redirect"), "the response headers are larger than 256 KiB");
  // One request to /ok is the direct get, and the other is the followed hop. That hop fails only
  // once its headers push the running total over.
  EXPECT_EQ(server_.requests_to("/ok"), 2u);
}

TEST_F(HeaderBudget, CountsTrailersWhichNoCallerSees) {
  // The header block takes over half the budget. /few adds two small trailers, while /many adds
  // another half, so the trailers alone push /many past the limit.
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

// One GET through the transfer of an answer the server sends as it stands.
class RawAnswer : public ::testing::Test {
 protected:
  testing::TempDir temp_;
  testing::MisbehavingServer server_{temp_.path()};
  std::string body_;
  std::optional<std::string> content_length_;
  bool status_refused_ = false;

  // refuse_redirects makes a redirect final status fail instead of being followed. content_length_
  // and status_refused_ are read after perform so each case can check them.
  std::string get(const std::string& answer, bool refuse_redirects = false) {
    server_.serve_raw("/raw", answer);
    body_.clear();
    CurlGet get(server_.http_url() + "/raw", {}, std::nullopt);
    CurlTransfer transfer(get, TransferLimits{});
    if (refuse_redirects) transfer.refuse_final_redirects();
    transfer.on_body(keep_body, &body_);
    const CURLcode code = transfer.perform();
    content_length_ = transfer.content_length();
    status_refused_ = transfer.status_refused();
    return code == CURLE_OK ? "" : transfer.error_text(code);
  }
};

TEST_F(RawAnswer, OnlyAWholeResponseSucceeds) {
  // 1500 is 5dc in hexadecimal, the chunk-size line that carries the whole body in one chunk.
  const std::string body(1'500, 'b');
  const std::string chunked = "5dc\r\n" + body + "\r\n0\r\n\r\n";
  struct Case {
    const char* name;
    std::string answer;
    // The transfer's text; none: the body arrives whole; empty: libcurl's text.
    std::optional<std::string> error;
    std::optional<std::string> content_length = std::nullopt;
  };
  // Equal repeated lengths pass and report 1500 once, even with extra spaces, a plus sign or an
  // empty list item. Differing lengths fail in either order. With chunked encoding the body is
  // read by chunks and content_length() gives none.
  const Case cases[] = {
      {"closed after the status line", "HTTP/1.1 200 OK\r\n",
       "the connection closed before the response headers ended"},
      {"closed inside a header line", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Le",
       "the connection closed before the response headers ended"},
      {"closed inside the blank line", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r",
       "the connection closed before the response headers ended"},
      {"closed after an interim response", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n",
       "the connection closed before the response headers ended"},
      {"a switch of protocols", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\nConnection: Upgrade\r\n\r\n" + body,
       "http status: 101"},
      {"the longer length first", "HTTP/1.1 200 OK\r\nContent-Length: 1500\r\nContent-Length: 10\r\n\r\n" + body,
       "the response has conflicting Content-Length values"},
      {"the shorter length first", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nContent-Length: 1500\r\n\r\n" + body,
       "the response has conflicting Content-Length values"},
      {"differing lengths in one list", "HTTP/1.1 200 OK\r\nContent-Length: 1500, 10\r\n\r\n" + body,
       "the response has conflicting Content-Length values"},
      {"a length repeated", "HTTP/1.1 200 OK\r\nContent-Length: 1500\r\ncontent-length:  1500 \r\n\r\n" + body,
       std::nullopt, "1500"},
      {"a length repeated in one list", "HTTP/1.1 200 OK\r\nContent-Length: 1500, +1500,\r\n\r\n" + body, std::nullopt,
       "1500"},
      {"a chunked body with a length",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n" + chunked, std::nullopt},
      {"a length before a chunked body",
       "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 7\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked,
       std::nullopt},
      {"a body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 1600\r\n\r\n" + body, ""},
      {"a chunked body cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5dc\r\n" + body, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string error = get(c.answer);
    // With no expected error, the body must arrive whole. An empty expected text only requires
    // some failure, whose wording is libcurl's.
    if (!c.error) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(body_, body);
      EXPECT_EQ(content_length_, c.content_length);
    } else if (c.error->empty()) {
      EXPECT_NE(error, "");
    } else {
      EXPECT_EQ(error, *c.error);
    }
  }
}

// A final status that the transfer refuses names the status alone, and only
// a redirect status speaks of a location.
TEST_F(RawAnswer, NamesARefusedFinalStatus) {
  // Only 300 and 302 mention a location. 304 and 305 name the status alone, even with a Location
  // header, and 101 is refused without refuse_redirects.
  const struct {
    std::string answer;
    bool refuse_redirects;
    std::string error;
  } cases[] = {
      {"HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\nbytes", false, "http status: 101"},
      {"HTTP/1.1 304 Not Modified\r\nContent-Length: 0\r\n\r\n", true, "http status: 304"},
      {"HTTP/1.1 304 Not Modified\r\nLocation: /x\r\n\r\n", true, "http status: 304"},
      {"HTTP/1.1 305 Use Proxy\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n", true, "http status: 305"},
      {"HTTP/1.1 300 Multiple Choices\r\nContent-Length: 0\r\n\r\n", true,
       "http status: 300, a redirect without a location"},
      {"HTTP/1.1 300 Multiple Choices\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n", true,
       "http status: 300, a redirect that is not followed"},
      {"HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n", true, "http status: 302, a redirect without a location"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(get(c.answer, c.refuse_redirects), c.error);
    EXPECT_TRUE(status_refused_);
    EXPECT_EQ(body_, "");
  }
  // Without refuse_final_redirects, a 304 succeeds and status_refused() is false.
  EXPECT_EQ(get("HTTP/1.1 304 Not Modified\r\nContent-Length: 0\r\n\r\n"), "");
  EXPECT_FALSE(status_refused_);
}

// The texts for an over-long header or trailer line rest on how libcurl
// fails one: an other libcurl fails here first, before the page sees a
// changed text. Lines are counted with their CRLF.
TEST(LibcurlLineLimits, FailAsTheTransferExpects) {
  testing::TempDir temp;
  testing::MisbehavingServer server(temp.path());
  // "X-H: " and the CRLF take seven bytes, so the whole line, CRLF included, is exactly `bytes`
  // long. The trailer lambda works the same way.
  const auto header_line = [](std::size_t bytes) {
    return "HTTP/1.1 200 OK\r\nX-H: " + std::string(bytes - 7, 'h') + "\r\nContent-Length: 2\r\n\r\nok";
  };
  const auto trailer_line = [](std::size_t bytes) {
    return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\nX-T: " + std::string(bytes - 7, 't') +
           "\r\n\r\n";
  };
  const struct {
    const char* name;
    std::string answer;
    CURLcode code;
    const char* text;
  } cases[] = {
      {"header line one byte short", header_line(CURL_MAX_HTTP_HEADER - 1), CURLE_OK, ""},
      {"header line at the limit", header_line(CURL_MAX_HTTP_HEADER), CURLE_OUT_OF_MEMORY, nullptr},
      {"trailer line one byte short", trailer_line(4'095), CURLE_OK, ""},
      {"trailer line at the limit", trailer_line(4'096), CURLE_RECV_ERROR, "Out of memory in chunked-encoding"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.serve_raw("/line", c.answer);
    CurlGet get(server.http_url() + "/line", {}, std::nullopt);
    std::string body;
    // Plain libcurl on the CurlGet handle, bypassing CurlTransfer, so these are libcurl's own
    // results.
    curl_easy_setopt(get.handle(), CURLOPT_WRITEFUNCTION, keep_body);
    curl_easy_setopt(get.handle(), CURLOPT_WRITEDATA, &body);
    const CURLcode code = curl_easy_perform(get.handle());
    EXPECT_EQ(code, c.code) << get.error_text(code);
    if (code == CURLE_OK) {
      EXPECT_EQ(body, "ok");
    }
    if (c.text != nullptr && code != CURLE_OK) {
      EXPECT_EQ(get.error_text(code), c.text);
    }
  }
}

}  // namespace
}  // namespace orvane
