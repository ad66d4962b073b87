/*
 * Implements ReleaseHttp on libcurl through CurlGet and CurlTransfer. One Transfer record per
 * request is shared by the header callback, the body guard and on_body through libcurl's user
 * pointer: header lines set the reason and announced length, and body chunks are reported and then
 * kept or passed to the sink. After perform returns, get chooses between a non-2xx answer without
 * body, a sink or client error, and a 2xx response.
 */
#include <charconv>
#include <string_view>
#include <utility>

#include "common/curl_get.h"
#include "common/curl_transfer.h"
#include "updater/release_http.h"

namespace orvane::updater {
namespace {

// Per-request state; its pointers refer to get's local CurlTransfer and to get's arguments, so it
// is valid only while get runs.
struct Transfer {
  const CurlTransfer* run;
  const ChunkFn* on_chunk;
  const BodySink* sink;
  std::optional<std::string> sink_error;
  ReleaseResponse response;
  std::string server_reason;
  bool stopped_on_status = false;
};

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// Header lines of every response on the way (redirects included); a status
// line starts the record afresh, so the last response's values stay. The
// announced length is the transfer's reading of the header block that ended:
// none when a Transfer-Encoding frames the body.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    transfer->response.announced.reset();
    transfer->server_reason.clear();
    const auto first = line.find(' ');
    if (first != std::string_view::npos) {
      const auto second = line.find(' ', first + 1);
      // For "HTTP/1.1 404 Not Found\r\n" the text after the second space, trimmed, is "Not Found";
      // "HTTP/2 200\r\n" has no second space and leaves the reason empty.
      if (second != std::string_view::npos) transfer->server_reason = std::string(trim(line.substr(second + 1)));
    }
  } else if (trim(line).empty()) {
    // A blank line ends a header block, so each redirect hop's block replaces the previous hop's
    // announced length.
    const std::optional<std::string>& length = transfer->run->content_length();
    transfer->response.announced = length ? parse_content_length(*length) : std::nullopt;
  }
  return line.size();
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  // The report comes before the bytes are kept or sunk, as ChunkFn promises.
  if (*transfer->on_chunk) (*transfer->on_chunk)(length, transfer->response.announced);
  if (!*transfer->sink) {
    transfer->response.body.insert(transfer->response.body.end(), data, data + length);
    return length;
  }
  if (Status taken = (*transfer->sink)(std::span(reinterpret_cast<const std::uint8_t*>(data), length)); !taken) {
    transfer->sink_error = taken.error();
    // Returning less than the chunk length makes libcurl abort with a write error; sink_error
    // keeps the sink's own message so get can report it instead of the curl code.
    return 0;
  }
  return length;
}

class CurlReleaseHttp final : public ReleaseHttp {
 public:
  explicit CurlReleaseHttp(ReleaseHttpOptions options) : options_(std::move(options)) {}

  Result<ReleaseResponse> get(const std::string& url, const std::vector<std::string>& headers, const ChunkFn& on_chunk,
                              const BodySink& sink, const ReleaseBounds& bounds) override {
    CurlGet get(url, headers, options_.ca_file);
    CURL* curl = get.handle();
    if (curl == nullptr) return make_error("could not create HTTP client");

    CurlTransfer run(get, options_.policy[bounds.size]);
    run.limit_body(bounds.body_limit);
    Transfer transfer{&run, &on_chunk, &sink, {}, {}, {}, false};
    run.on_header(on_header, &transfer);

    const CURLcode code = perform(run, curl, transfer);
    const long status = get.status();

    // A final status outside 2xx is an answer, not a failure, once its
    // header block arrived whole.
    const bool success = status >= 200 && status < 300;
    // A guard stop or a refused status also ends perform with an error code, so those cases count
    // as answers too; status 0 means no status line arrived.
    if (status != 0 && !success && (code == CURLE_OK || transfer.stopped_on_status || run.status_refused())) {
      ReleaseResponse response;
      response.status = status;
      response.announced = transfer.response.announced;
      const std::string_view canonical = canonical_reason(status);
      // Codes the table does not know, such as 418, fall back to the phrase the server sent.
      response.reason = canonical.empty() ? transfer.server_reason : std::string(canonical);
      return response;
    }
    // Checked before the curl code because a sink failure surfaces as a write error whose text
    // would hide the sink's message.
    if (transfer.sink_error) return make_error(*transfer.sink_error);
    if (code != CURLE_OK) return make_error(run.error_text(code));
    transfer.response.status = status;
    const std::string_view canonical = canonical_reason(status);
    transfer.response.reason = canonical.empty() ? transfer.server_reason : std::string(canonical);
    return std::move(transfer.response);
  }

 private:
  static CURLcode perform(CurlTransfer& run, CURL* curl, Transfer& transfer) {
    // Body writes check the final status first: a non-2xx body stops the transfer.
    struct Guard {
      static size_t write(char* data, size_t size, size_t count, void* user) {
        auto* pair = static_cast<std::pair<CURL*, Transfer*>*>(user);
        long status = 0;
        // The status is read on every chunk, so a non-2xx final response is caught on its first
        // body chunk before on_body sees any of it.
        curl_easy_getinfo(pair->first, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status >= 300) {
          pair->second->stopped_on_status = true;
          return 0;
        }
        return on_body(data, size, count, pair->second);
      }
    };
    // pair lives in this frame for the whole of run.perform, the only time the write callback can
    // be called.
    std::pair<CURL*, Transfer*> pair{curl, &transfer};
    run.on_body(Guard::write, &pair);
    return run.perform();
  }

  ReleaseHttpOptions options_;
};

}  // namespace

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  // One leading "+" is allowed: "+42" gives 42, while "", "+", "++1", "-1", "12a" and values above
  // the uint64 range give none.
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return number;
}

std::string_view canonical_reason(long status) {
  switch (status) {
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 410: return "Gone";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return {};
  }
}

std::shared_ptr<ReleaseHttp> make_curl_release_http(ReleaseHttpOptions options) {
  return std::make_shared<CurlReleaseHttp>(std::move(options));
}

}  // namespace orvane::updater
