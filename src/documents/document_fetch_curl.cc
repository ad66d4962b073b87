#include <utility>

#include "common/curl_get.h"
#include "common/curl_transfer.h"
#include "documents/document_fetch.h"

namespace orvane::documents {
namespace {

std::string_view trim_ows(std::string_view text) {
  const auto is_ows = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && is_ows(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ows(text.back())) text.remove_suffix(1);
  return text;
}

bool starts_with_no_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(text[i]) != lower(prefix[i])) return false;
  }
  return true;
}

struct Transfer {
  CURL* curl = nullptr;
  DocumentBodySink* sink = nullptr;
  // Headers of the response block being read; a new status line resets them.
  std::optional<std::string> content_length;
  bool responded = false;
  bool stopped = false;

  bool respond() {
    responded = true;
    if (!sink->on_response(content_length)) stopped = true;
    return !stopped;
  }
};

// Tells the final response apart from interim ones (1xx; the transfer ends
// or refuses every 3xx itself) and from error statuses, which curl fails on
// its own.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  const std::string_view line(data, length);
  if (starts_with_no_case(line, "HTTP/")) {
    transfer->content_length.reset();
  } else if (starts_with_no_case(line, "content-length:")) {
    transfer->content_length = std::string(trim_ows(line.substr(15)));
  } else if (trim_ows(line).empty() && !transfer->responded) {
    long status = 0;
    curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200 && status < 300 && !transfer->respond()) return 0;
  }
  return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  if (!transfer->responded && !transfer->respond()) return 0;
  if (!transfer->sink->on_chunk(reinterpret_cast<const std::uint8_t*>(data), length)) {
    transfer->stopped = true;
    return 0;
  }
  return length;
}

class CurlDocumentClient final : public DocumentHttpClient {
 public:
  explicit CurlDocumentClient(DocumentClientOptions options) : options_(std::move(options)) {}

  DocumentFetchOutcome get(const DocumentRequest& request, DocumentBodySink& sink) override {
    using Kind = DocumentFetchOutcome::Kind;
    CurlGet get(request.url, request.headers, options_.ca_file);
    CURL* curl = get.handle();
    if (curl == nullptr) return {Kind::request_failed, "could not create HTTP client"};

    CurlTransfer run(get, options_.policy.large);
    Transfer transfer;
    transfer.curl = curl;
    transfer.sink = &sink;
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, static_cast<long>(DOWNLOAD_CHUNK_BYTES));
    run.refuse_final_redirects();
    run.on_header(on_header, &transfer);
    run.on_body(on_body, &transfer);
    if (request.check_hop) run.check_hops(request.check_hop);

    const CURLcode code = run.perform();
    const long status = get.status();

    if (transfer.stopped) return {Kind::stopped, {}};
    if (code == CURLE_OK) {
      // A response without a body and without a header block end (rare).
      if (!transfer.responded && !transfer.respond()) return {Kind::stopped, {}};
      return {};
    }
    if (code == CURLE_HTTP_RETURNED_ERROR) return {Kind::request_failed, "http status: " + std::to_string(status)};
    return {transfer.responded ? Kind::read_failed : Kind::request_failed, run.error_text(code)};
  }

 private:
  DocumentClientOptions options_;
};

}  // namespace

std::unique_ptr<DocumentHttpClient> make_curl_document_client(DocumentClientOptions options) {
  return std::make_unique<CurlDocumentClient>(std::move(options));
}

}  // namespace orvane::documents
