/*
 * Exercises download_document_file with a scripted FakeDocumentClient in place of the network. The
 * fixture records every request the fake receives and every progress event, so tests can check URL
 * acceptance, the exact URL and headers sent, Content-Length handling, size limits, cleanup after
 * failure and the stored name. DownloadSettings supplies the two hooks used: the client factory
 * and max_bytes. Files land in temp/orvane. A /proc-based helper measures the largest file held
 * open in that folder, to check what the limit lets reach the disk.
 */
#include "documents/document_download.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fake_document_client.h"
#include "recorded_events.h"
#include "support/temp_dir.h"

namespace orvane::documents {
namespace {

namespace fs = std::filesystem;
using test::context_in;
using test::entries_of;
using test::FakeDocumentClient;
using test::no_response;
using test::read_file;
using test::RecordedEvents;
using test::respond;
using test::ScriptedResponse;

// The largest file this process has open in `folder`, named or not.
std::uintmax_t largest_open_file_in(const fs::path& folder) {
  std::uintmax_t largest = 0;
  std::error_code ec;
  // /proc/self/fd lists this process's descriptors as symlinks on Linux; reading a link gives the
  // path the descriptor refers to.
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
    const fs::path target = fs::read_symlink(entry.path(), ec);
    // Links that cannot be read, for example a descriptor closed meanwhile, are skipped. The
    // parent_path comparison keeps only files in the folder.
    if (ec || target.parent_path() != folder) continue;
    struct stat info {};
    // stat follows the link to the open file itself, so st_size is the bytes written so far.
    // S_ISREG leaves out pipes, sockets and the directory being iterated.
    if (::stat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      largest = std::max<std::uintmax_t>(largest, static_cast<std::uintmax_t>(info.st_size));
    }
  }
  return largest;
}

class DownloadDocument : public ::testing::Test {
 protected:
  orvane::testing::TempDir temp_;
  fs::path folder_ = temp_.path() / "orvane";
  RecordedEvents events_;
  // Every DocumentRequest the fake receives, accumulated across downloads until a test clears it.
  std::vector<DocumentRequest> requests_;

  Result<DocumentResult> download(std::string_view url, std::optional<std::string_view> name,
                                  const ScriptedResponse& script, std::uint64_t max_bytes = MAX_DOCUMENT_BYTES) {
    DownloadSettings settings;
    // Each download builds a fresh fake from a copy of the script and points it at requests_.
    settings.client = [this, script] { return std::make_unique<FakeDocumentClient>(script, &requests_); };
    settings.max_bytes = max_bytes;
    return download_document_file(context_in(temp_.path(), events_), url, name, settings);
  }
};

struct UrlCase {
  std::string url;
  std::string error;  // empty: accepted
};

TEST_F(DownloadDocument, TheHostIsCheckedBeforeTheSchemeAndOnlyLoopbackMayUsePlainHttp) {
  const std::vector<UrlCase> cases{
      {"https://orvane.cloud/a.pdf", ""},
      {"https://www.orvane.cloud/a.pdf", ""},
      {"https://api.orvane.cloud/a.pdf", ""},
      {"HTTPS://ORVANE.CLOUD/a.pdf", ""},
      {"http://localhost:8080/a.pdf", ""},
      {"http://LOCALHOST/a.pdf", ""},
      {"http://127.0.0.1/a.pdf", ""},
      {"http://[::1]/a.pdf", ""},
      {"http://[::1]:9000/a.pdf", ""},
      {"https://user:pw@localhost:1/a.pdf?q#f", ""},
      {"http://orvane.cloud/a.pdf", "document URL must use HTTPS"},
      {"ftp://localhost/a.pdf", "document URL must use HTTPS"},
      {"ftp://example.com/a.pdf", "document URL host is not allowed"},
      {"https://example.com/a.pdf", "document URL host is not allowed"},
      {"https://evil.orvane.cloud/a.pdf", "document URL host is not allowed"},
      {"https://orvane.cloud.evil.com/a.pdf", "document URL host is not allowed"},
      {"https://127.0.0.2/a.pdf", "document URL host is not allowed"},
      {"mailto:a@orvane.cloud", "document URL host is not allowed"},
      {"data:text/plain,hi", "document URL host is not allowed"},
      {"file:///etc/passwd", "document URL host is not allowed"},
      {"/relative/a.pdf", "invalid document URL: relative URL without a base"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // Each case asks for a one-byte body announced with Content-Length 1.
    auto result = download(c.url, "a.pdf", respond(1, "1"));
    if (c.error.empty()) {
      ASSERT_TRUE(result) << result.error();
      // Each stored file is removed, so the next accepted case finds a.pdf free and the folder
      // ends empty.
      fs::remove(result->path);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), c.error);
    }
  }
  // Refused URLs never reach the network.
  EXPECT_EQ(requests_.size(), 10u);
  // Holds only because every accepted case removed its file.
  EXPECT_TRUE(entries_of(folder_).empty());
}

// The allow list judges the host as the URL standard reads it, and the
// request goes to that very host, written the standard's way.
TEST_F(DownloadDocument, RequestsTheHostTheAllowListJudged) {
  const std::pair<std::string, std::string> cases[] = {
      {"http://0x7f.1/a.pdf", "http://127.0.0.1/a.pdf"},
      {"http://127.1:8080/a.pdf", "http://127.0.0.1:8080/a.pdf"},
      {"http://2130706433/a.pdf", "http://127.0.0.1/a.pdf"},
      {"http://0177.0.0.1./a.pdf", "http://127.0.0.1/a.pdf"},
      {"http://%31%32%37.0.0.1/a.pdf", "http://127.0.0.1/a.pdf"},
      {"http://[0:0:0:0:0:0:0:1]:80/a.pdf", "http://[::1]/a.pdf"},
      {"https://%4Frvane.cloud:0443/a.pdf", "https://orvane.cloud/a.pdf"},
      {"https://\xef\xbd\x8frvane\343\200\202cloud/a.pdf", "https://orvane.cloud/a.pdf"},
      {"https://a@b@localhost/a.pdf", "https://a%40b@localhost/a.pdf"},
  };
  for (const auto& [url, requested] : cases) {
    SCOPED_TRACE(url);
    // Cleared so that each case counts only its own request.
    requests_.clear();
    auto result = download(url, "a.pdf", respond(1, "1"));
    ASSERT_TRUE(result) << result.error();
    fs::remove(result->path);
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].url, requested);
  }
  // IPv4-mapped and IPv4-compatible IPv6 forms are not taken as ::1, and localhost with a trailing
  // dot is not taken as localhost. An octet of 256 and a space in the host fail parsing itself,
  // with the parser's message.
  const std::pair<std::string, std::string> refused[] = {
      {"https://0x7f.0.0.2/a.pdf", "document URL host is not allowed"},
      {"https://[::ffff:127.0.0.1]/a.pdf", "document URL host is not allowed"},
      {"https://[::127.0.0.1]/a.pdf", "document URL host is not allowed"},
      {"https://localhost./a.pdf", "document URL host is not allowed"},
      {"https://127.0.0.256/a.pdf", "invalid document URL: invalid IPv4 address"},
      {"https://local%20host/a.pdf", "invalid document URL: invalid domain character"},
  };
  // Cleared before the refused loop, so the check after it proves none of these reached the
  // client.
  requests_.clear();
  for (const auto& [url, error] : refused) {
    SCOPED_TRACE(url);
    auto result = download(url, "a.pdf", respond(1, "1"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), error);
  }
  EXPECT_EQ(requests_.size(), 0u);
}

TEST_F(DownloadDocument, SendsNoCacheAndTheProductsUserAgent) {
  ASSERT_TRUE(download("https://orvane.cloud/files/x.pdf?v=1", std::nullopt, respond(1)));
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].url, "https://orvane.cloud/files/x.pdf?v=1");
  // Vector equality also fixes the order of the two headers and rules out any extra one.
  EXPECT_EQ(requests_[0].headers, (std::vector<std::string>{"Cache-Control: no-cache", "User-Agent: Orvane/1.0.4"}));
}

// total is the JSON text of the downloading event's total: "null" when no total is announced, and
// empty when the download must fail instead.
struct LengthCase {
  std::string header;
  std::uint64_t body;
  std::string total;  // in the "downloading" events
};

TEST_F(DownloadDocument, OnlyAPlainUnsignedContentLengthAnnouncesATotal) {
  // Only digits with an optional leading plus announce a total. Signs, words, blanks, embedded
  // spaces, high bytes and values past 2^64−1 give null and are read without one. The largest
  // uint64 value parses but exceeds the limit, so that case fails with an empty body.
  const std::vector<LengthCase> cases{
      {"100", 100, "100"},
      {"+100", 100, "100"},
      {"-100", 100, "null"},
      {"abc", 100, "null"},
      {"", 100, "null"},
      {"+", 100, "null"},
      {"1 0", 100, "null"},
      {"100\x80", 100, "null"},
      {"123456789012345678901", 100, "null"},
      {"18446744073709551615", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    RecordedEvents events;
    DownloadSettings settings;
    // c is captured by reference; this is valid because the factory runs inside
    // download_document_file while c is alive.
    settings.client = [&c] { return std::make_unique<FakeDocumentClient>(respond(c.body, c.header)); };
    auto result = download_document_file(context_in(temp_.path(), events), "https://orvane.cloud/a", "a.bin", settings);
    if (c.total.empty()) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), "document is larger than the 200 MB limit");
      continue;
    }
    ASSERT_TRUE(result) << result.error();
    const auto parsed = events.parsed();
    // A 100-byte body gives exactly one downloading event and then done; the fresh RecordedEvents
    // per case keeps earlier cases out.
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0]["total"].dump(), c.total);
    // With a known total equal to the body, percent reaches 100; without one, percent is null too.
    EXPECT_EQ(parsed[0]["percent"].dump(), c.total == "null" ? "null" : "100");
    fs::remove(result->path);
  }
  EXPECT_TRUE(entries_of(folder_).empty());
}

// 18446744073709551615 is 2^64−1, the largest value accepted. One more overflows and gives nullopt
// rather than wrapping to 0.
TEST(DocumentContentLength, ParsesAnOptionalPlusAndDigitsWithoutOverflow) {
  const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases{
      {"0", 0},
      {"+7", 7},
      {"209715200", 209'715'200},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", std::nullopt},
      {"-1", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"1\t", std::nullopt},
      {"0x10", std::nullopt},
      {"++1", std::nullopt},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(parse_content_length(text), value) << text;
}

struct FailureCase {
  std::string name;
  ScriptedResponse script;
  std::uint64_t max_bytes;
  std::string error;
};

// Combines the DownloadDocument fixture with a parameter through WithParamInterface, so each
// failure case gets the same folder, recorder and fake.
class DownloadFailure : public DownloadDocument, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DownloadFailure, AnswersTheStepsTextAndLeavesOnlyTheFolder) {
  const FailureCase& c = GetParam();
  // What an older version left at its temporary path is someone else's file now: it stays.
  fs::create_directories(folder_);
  // This file must survive byte for byte, so the download may not write to or remove that path.
  std::ofstream(folder_ / ".report.pdf.part") << "stale";
  auto result = download("https://orvane.cloud/report.pdf", std::nullopt, c.script, c.max_bytes);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), c.error);
  EXPECT_EQ(entries_of(folder_), std::vector<std::string>{".report.pdf.part"});
  EXPECT_EQ(read_file(folder_ / ".report.pdf.part"), "stale");
  // Any events sent before the failure are progress events; a failed download never reports done.
  for (const auto& event : events_.parsed()) EXPECT_EQ(event["state"], "downloading");
}

// StreamedPastTheLimit sends three chunks against a limit of two chunks plus one byte, so it fails
// partway into the third. AnnouncedOverALoweredLimit shows that the message still says 200 MB when
// max_bytes is 10.
INSTANTIATE_TEST_SUITE_P(
    DownloadDocument, DownloadFailure,
    ::testing::Values(
        FailureCase{"NoResponse", no_response("http status: 404"), MAX_DOCUMENT_BYTES,
                    "document request failed: http status: 404"},
        FailureCase{"AnnouncedOverTheLimit", respond(0, "209715201"), MAX_DOCUMENT_BYTES,
                    "document is larger than the 200 MB limit"},
        FailureCase{"AnnouncedOverALoweredLimit", respond(11, "11"), 10, "document is larger than the 200 MB limit"},
        FailureCase{"StreamedPastTheLimit", respond(3 * DOWNLOAD_CHUNK_BYTES), 2 * DOWNLOAD_CHUNK_BYTES + 1,
                    "document is larger than the 200 MB limit"},
        FailureCase{"ReadError", respond(10, std::nullopt, "connection reset"), MAX_DOCUMENT_BYTES,
                    "could not read document: connection reset"},
        FailureCase{"ShortBody", respond(600, "1000"), MAX_DOCUMENT_BYTES, "document download was incomplete"},
        FailureCase{"LongerThanAnnounced", respond(20, "10"), MAX_DOCUMENT_BYTES, "document download was incomplete"},
        // The announce check lets exactly the limit through; the short body then fails.
        FailureCase{"AnnouncedExactlyTheLimit", respond(10, "209715200"), MAX_DOCUMENT_BYTES,
                    "document download was incomplete"}),
    [](const auto& info) { return info.param.name; });

TEST_F(DownloadDocument, ABodyOfExactlyTheLimitIsStored) {
  // The limit is inclusive: 2 × DOWNLOAD_CHUNK_BYTES + 1 bytes against that same limit are stored
  // in full.
  const std::uint64_t limit = 2 * DOWNLOAD_CHUNK_BYTES + 1;
  auto result = download("https://orvane.cloud/a.bin", std::nullopt, respond(limit), limit);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(fs::file_size(result->path), limit);
}

TEST_F(DownloadDocument, AStreamedBodyPastTheLimitNeverHasMoreThanTheLimitOnDisk) {
  // The limit is one chunk plus 5 bytes, against a 1,048,576-byte body.
  const std::uint64_t limit = DOWNLOAD_CHUNK_BYTES + 5;
  std::uintmax_t largest = 0;
  DownloadSettings settings;
  settings.max_bytes = limit;
  // The first callable supplies the home folder. The second receives each event and samples the
  // largest open file in the folder at that moment, while the partial file is still open.
  DocumentContext context{[this]() -> Result<fs::path> { return temp_.path(); },
                          [&](std::string_view, const std::string&) -> Status {
                            largest = std::max(largest, largest_open_file_in(folder_));
                            return {};
                          }};
  settings.client = [] { return std::make_unique<FakeDocumentClient>(respond(1 << 20)); };
  auto result = download_document_file(context, "https://orvane.cloud/a.bin", std::nullopt, settings);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "document is larger than the 200 MB limit");
  // Greater than zero proves a sample saw the open file; at most limit proves no write went past
  // it.
  EXPECT_GT(largest, 0u);
  EXPECT_LE(largest, limit);
  EXPECT_TRUE(entries_of(folder_).empty());
}

TEST_F(DownloadDocument, AnEmptyBodyGivesAnEmptyFileAndADoneEvent) {
  // A zero-byte body gives no downloading event, only done. 0 of 0 is reported as 100 percent
  // rather than dividing by zero.
  auto result = download("https://orvane.cloud/empty.txt", std::nullopt, respond(0));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(fs::file_size(result->path), 0u);
  EXPECT_EQ(
      events_.payloads(),
      std::vector<std::string>{R"({"fileName":"empty.txt","downloaded":0,"total":0,"percent":100,"state":"done"})"});
}

TEST_F(DownloadDocument, ACollidingNameIsNumberedWhileEventsCarryTheRequestedName) {
  fs::create_directories(folder_);
  std::ofstream(folder_ / "report.pdf") << "old";
  // report.pdf exists already, so the four bytes are stored as "report (2).pdf" while both events
  // carry the requested name.
  auto result = download("https://orvane.cloud/x", "report.pdf", respond(4, "4"));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->file_name, "report (2).pdf");
  EXPECT_EQ(result->path, (folder_ / "report (2).pdf").string());
  EXPECT_EQ(events_.payloads(),
            (std::vector<std::string>{
                R"({"fileName":"report.pdf","downloaded":4,"total":4,"percent":100,"state":"downloading"})",
                R"({"fileName":"report.pdf","downloaded":4,"total":4,"percent":100,"state":"done"})"}));
  EXPECT_EQ(entries_of(folder_), (std::vector<std::string>{"report (2).pdf", "report.pdf"}));
}

struct NameCase {
  std::string url;
  std::optional<std::string> requested;
  std::string stored;
};

TEST_F(DownloadDocument, AMissingOrBlankNameTakesTheLastPathSegment) {
  // The last path segment is percent-decoded, with query and fragment dropped. A whitespace-only
  // name counts as missing. An empty last segment gives "document". A given name wins over the
  // URL.
  const std::vector<NameCase> cases{
      {"https://orvane.cloud/files/Invoice%20001.pdf?x=1#y", std::nullopt, "Invoice 001.pdf"},
      {"https://orvane.cloud/files/Invoice%20001.pdf", "  ", "Invoice 001.pdf"},
      {"https://orvane.cloud/files/", std::nullopt, "document"},
      {"https://orvane.cloud/files/a.pdf", "given.pdf", "given.pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    std::optional<std::string_view> requested;
    // Converts to a string_view pointing into the case's string, which stays valid for the call.
    if (c.requested) requested = *c.requested;
    auto result = download(c.url, requested, respond(2));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->file_name, c.stored);
    fs::remove(result->path);
  }
}

}  // namespace
}  // namespace orvane::documents
