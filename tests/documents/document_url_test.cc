#include "documents/document_url.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orvane::documents {
namespace {

struct UrlCase {
  std::string text;
  std::string scheme;
  std::string host;
  std::string path;
  bool opaque;
  std::optional<std::string> last_segment;
};

TEST(ParseDocumentUrl, GivesSchemeHostPathAndLastSegment) {
  const UrlCase cases[] = {
      {"https://orvane.cloud/files/Invoice%20001.pdf?x=1#y", "https", "orvane.cloud", "/files/Invoice%20001.pdf", false,
       "Invoice 001.pdf"},
      {"https://orvane.cloud/files/", "https", "orvane.cloud", "/files/", false, ""},
      {"https://orvane.cloud", "https", "orvane.cloud", "/", false, ""},
      {"HTTPS://Orvane.CLOUD/A.pdf", "https", "orvane.cloud", "/A.pdf", false, "A.pdf"},
      {"  \x01https://orvane.cloud/a.pdf \n", "https", "orvane.cloud", "/a.pdf", false, "a.pdf"},
      {"https://orvane.cloud/a\tb\n.pdf", "https", "orvane.cloud", "/ab.pdf", false, "ab.pdf"},
      {"https:\\\\orvane.cloud\\x\\y.pdf?q=\\z", "https", "orvane.cloud", "/x/y.pdf", false, "y.pdf"},
      {"https:///orvane.cloud/y.pdf", "https", "orvane.cloud", "/y.pdf", false, "y.pdf"},
      {"https:orvane.cloud/y.pdf", "https", "orvane.cloud", "/y.pdf", false, "y.pdf"},
      {"https://orvane.cloud/a/../b.pdf", "https", "orvane.cloud", "/b.pdf", false, "b.pdf"},
      {"https://orvane.cloud/a/%2E%2e/b.pdf", "https", "orvane.cloud", "/b.pdf", false, "b.pdf"},
      {"https://orvane.cloud/a/%2e", "https", "orvane.cloud", "/a/", false, ""},
      {"https://orvane.cloud/a b.pdf", "https", "orvane.cloud", "/a%20b.pdf", false, "a b.pdf"},
      {"https://orvane.cloud/a%2541.pdf", "https", "orvane.cloud", "/a%2541.pdf", false, "a%41.pdf"},
      {"https://orvane.cloud/a\x02.pdf", "https", "orvane.cloud", "/a%02.pdf", false, "a\x02.pdf"},
      // One U+FFFD per maximal ill-formed subsequence.
      {"https://orvane.cloud/%ED%A0%80.pdf", "https", "orvane.cloud", "/%ED%A0%80.pdf", false,
       "\ufffd\ufffd\ufffd.pdf"},
      {"https://orvane.cloud/%C0%80%E2%82A.pdf", "https", "orvane.cloud", "/%C0%80%E2%82A.pdf", false,
       "\ufffd\ufffd\ufffdA.pdf"},
      {"https://orvane.cloud/%F0%9F%98%80%F4%90%80%80.pdf", "https", "orvane.cloud", "/%F0%9F%98%80%F4%90%80%80.pdf",
       false, "\U0001F600\ufffd\ufffd\ufffd\ufffd.pdf"},
      {"http://127.0.0.1:8080/get/x.pdf", "http", "127.0.0.1", "/get/x.pdf", false, "x.pdf"},
      {"mailto:someone@example.com", "mailto", "", "someone@example.com", true, std::nullopt},
      {"foo:/a/b.pdf", "foo", "", "/a/b.pdf", false, "b.pdf"},
      {"foo://host/a\\b.pdf", "foo", "host", "/a\\b.pdf", false, "a\\b.pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto url = parse_document_url(c.text);
    ASSERT_TRUE(url.ok()) << url.error();
    EXPECT_EQ(url->scheme, c.scheme);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->path, c.path);
    EXPECT_EQ(url->opaque_path, c.opaque);
    EXPECT_EQ(url_last_path_segment(*url), c.last_segment);
  }
}

TEST(ParseDocumentUrl, SerialisesTheNormalisedUrl) {
  auto url = parse_document_url("HTTPS://Orvane.Cloud/a/%2e%2e/b c.pdf?q=1");
  ASSERT_TRUE(url.ok()) << url.error();
  EXPECT_EQ(url->href, "https://orvane.cloud/b%20c.pdf?q=1");
  auto default_port = parse_document_url("https://orvane.cloud:443/x.pdf#f");
  ASSERT_TRUE(default_port.ok()) << default_port.error();
  EXPECT_EQ(default_port->href, "https://orvane.cloud/x.pdf#f");
  // A fragment as the standard writes it, which curl reads back.
  auto fragment = parse_document_url("https://orvane.cloud/x.pdf#a b\"<>`");
  ASSERT_TRUE(fragment.ok()) << fragment.error();
  EXPECT_EQ(fragment->href, "https://orvane.cloud/x.pdf#a%20b%22%3C%3E%60");
  auto again = parse_document_url(fragment->href);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->href, fragment->href);
  auto other_port = parse_document_url("http://127.0.0.1:8080/x.pdf");
  ASSERT_TRUE(other_port.ok()) << other_port.error();
  EXPECT_EQ(other_port->href, "http://127.0.0.1:8080/x.pdf");
}

// libcurl reads the serialised URL again to make the request: it must read
// the same host, and send the path and query as the standard writes them.
TEST(ParseDocumentUrl, SerialisesAsTheStandardWritesAndReadsBack) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://\xff\xfe user:p w@orvane.cloud/x.pdf", "https://%FF%FE%20user:p%20w@orvane.cloud/x.pdf"},
      {"https://orvane.cloud/x.pdf?a b=\xc3\xa9#c d", "https://orvane.cloud/x.pdf?a%20b=%C3%A9#c%20d"},
      {"https://orvane.cloud/q?name=Q1 2025&x=a+b", "https://orvane.cloud/q?name=Q1%202025&x=a+b"},
      {"https://orvane.cloud/a\"<>`{}^|.pdf", "https://orvane.cloud/a%22%3C%3E%60%7B%7D%5E|.pdf"},
      {"https://orvane.cloud/x?q='\"<>`{}", "https://orvane.cloud/x?q=%27%22%3C%3E`{}"},
      {"https://orvane.cloud/%c3%A9 \xc3\xa9?%zz%41 \xc3\xa9", "https://orvane.cloud/%c3%A9%20%C3%A9?%zz%41%20%C3%A9"},
      {"https://orvane.cloud/x#y?'{}", "https://orvane.cloud/x#y?'{}"},
      {"foo://host/x?q='", "foo://host/x?q='"},
      {"foo://Host:99/x", "foo://Host:99/x"},
      {"foo://host", "foo://host"},
      {"http://1.2.3.4./", "http://1.2.3.4/"},
      {"https://0x.0x.0", "https://0.0.0.0/"},
      {"http://%30%78%63%30%2e%30%32%35%30.01", "http://192.168.0.1/"},
      {"http://[::127.0.0.1]/", "http://[::7f00:1]/"},
      {"https://orvane.cloud:0443/x", "https://orvane.cloud/x"},
      {"https://orvane.cloud:/x", "https://orvane.cloud/x"},
      {"https://a@b:c:d@orvane.cloud/x", "https://a%40b:c%3Ad@orvane.cloud/x"},
      {"file://localhost/etc/x", "file:///etc/x"},
  };
  for (const auto& [text, href] : cases) {
    SCOPED_TRACE(text);
    auto url = parse_document_url(text);
    ASSERT_TRUE(url.ok()) << url.error();
    EXPECT_EQ(url->href, href);
    auto again = parse_document_url(url->href);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(again->href, url->href);
    EXPECT_EQ(again->host, url->host);
  }
}

TEST(ParseDocumentUrl, RefusesWhatTheStandardRefuses) {
  const std::pair<std::string, std::string> cases[] = {
      {"files/report.pdf", "relative URL without a base"},
      {"", "relative URL without a base"},
      {"1http://x/", "relative URL without a base"},
      {"https://orvane.cloud:99999/x", "invalid port number"},
      {"https://", "empty host"},
      {"https://?q=1", "empty host"},
      {"http://[::1%25lo]/x", "invalid IPv6 address"},
      {"http://[::1/x", "invalid IPv6 address"},
      {"https://orvane.cloud:8a/x", "invalid port number"},
      {"https://orvane.cloud:65536/x", "invalid port number"},
      {"http://1.2.3.256/", "invalid IPv4 address"},
      {"http://foo.0x/", "invalid IPv4 address"},
      {"http://a b/", "invalid domain character"},
      {"http://a^b/", "invalid domain character"},
      {"http://user@/x", "empty host"},
      {"http://:80/", "empty host"},
      {"foo://user@/x", "empty host"},
      {"foo://a b/x", "invalid host character"},
  };
  for (const auto& [text, error] : cases) {
    auto url = parse_document_url(text);
    ASSERT_FALSE(url.ok()) << text;
    EXPECT_EQ(url.error(), error) << text;
  }
}

// libcurl makes the request from the serialised URL: it must read the very
// host that the allow list judged, whatever form the page wrote it in.
TEST(ParseDocumentUrl, LibcurlReadsTheHostJudged) {
  const char* cases[] = {
      "http://0x7f.1/a.pdf",
      "http://127.1:8080/a.pdf",
      "http://0177.0.0.1./a.pdf",
      "http://%31%32%37.0.0.1/a.pdf",
      "http://[0:0:0:0:0:0:0:1]/a.pdf",
      "http://[::ffff:127.0.0.1]/a.pdf",
      "http://[::127.0.0.1]/a.pdf",
      "https://%4Frvane.CLOUD./a.pdf",
      "https://a@b@localhost:1/a.pdf",
      "https://\xef\xbd\x8frvane\343\200\202cloud/a.pdf",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    auto url = parse_document_url(text);
    ASSERT_TRUE(url.ok()) << url.error();
    CURLU* parsed = curl_url();
    ASSERT_EQ(curl_url_set(parsed, CURLUPART_URL, url->href.c_str(), 0), CURLUE_OK) << url->href;
    char* host = nullptr;
    ASSERT_EQ(curl_url_get(parsed, CURLUPART_HOST, &host, 0), CURLUE_OK);
    EXPECT_EQ(std::string(host), url->host);
    curl_free(host);
    curl_url_cleanup(parsed);
  }
}

}  // namespace
}  // namespace orvane::documents
