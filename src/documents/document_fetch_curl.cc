#include <cstdint>
#include <utility>

#include "common/curl_get.h"
#include "common/curl_transfer.h"
#include "documents/document_fetch.h"

namespace orvane::documents {
namespace {

struct Transfer {
  const CurlGet* get = nullptr;
  const CurlTransfer* run = nullptr;
  DocumentBodySink* sink = nullptr;
  bool responded = false;
  bool stopped = false;
};

// Hands the final 2xx response to the sink when its header block ends, with
// the Content-Length as the transfer reads it (none when a Transfer-Encoding
// frames the body). Interim responses come before it; the transfer ends a
// 3xx itself, and libcurl fails an error status.
size_t on_header(char*, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  const long status = transfer->get->status();
  if (transfer->responded || !transfer->run->headers_complete() || status < 200 || status >= 300) return length;
  transfer->responded = true;
  if (!transfer->sink->on_response(transfer->run->content_length())) {
    transfer->stopped = true;
    return 0;
  }
  return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  // The transfer lets no body through before a whole header block.
  if (!transfer->responded) return 0;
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
    transfer.get = &get;
    transfer.run = &run;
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
    if (code == CURLE_OK)
      return transfer.responded ? DocumentFetchOutcome{} : DocumentFetchOutcome{Kind::request_failed, "no response"};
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
