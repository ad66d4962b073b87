#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "assets/http_client.h"
#include "common/curl_get.h"
#include "common/curl_transfer.h"

namespace orvane::assets {
namespace {

// Fewer, larger body callbacks: a bundle arrives at wire speed.
constexpr long kReceiveBuffer = 512L * 1024;

// A large buffer is backed by 2 MiB pages where the system allows it, so that
// filling a 64 MiB bundle costs 32 page faults instead of 16,384. A refusal
// only costs speed.
void prefer_huge_pages(const std::vector<std::uint8_t>& buffer) {
  constexpr std::size_t kHugePage = std::size_t{2} * 1024 * 1024;
  if (buffer.capacity() < kHugePage) return;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  auto* data = const_cast<std::uint8_t*>(buffer.data());
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (start + page - 1) & ~(page - 1);
  const std::uintptr_t last = (start + buffer.capacity()) & ~(page - 1);
  if (last > first) madvise(data + (first - start), last - first, MADV_HUGEPAGE);
}

struct BodySink {
  const CurlTransfer* transfer;
  std::vector<std::uint8_t>* body;
  std::uint64_t limit;
  bool reserved = false;
};

// The transfer has checked the limit already; this only appends, reserving
// the announced length (capped by the limit) before the first piece.
size_t write_body(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const size_t length = size * count;
  if (!sink->reserved) {
    sink->reserved = true;
    if (const std::optional<std::uint64_t> announced = sink->transfer->announced(); announced && *announced > 0) {
      sink->body->reserve(static_cast<size_t>(std::min(*announced, sink->limit)));
      prefer_huge_pages(*sink->body);
    }
  }
  // Same element type on both sides, so the copy is one memmove.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
  sink->body->insert(sink->body->end(), bytes, bytes + length);
  return length;
}

class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(CurlHttpClientOptions options) : options_(std::move(options)) {}

  HttpResponse get(const HttpGet& request) override {
    HttpResponse response;
    CurlGet get(request.url, request.headers, options_.ca_file);
    CURL* curl = get.handle();
    if (curl == nullptr) {
      response.outcome = HttpResponse::Outcome::request_failed;
      response.error = "could not create HTTP client";
      return response;
    }
    CurlTransfer transfer(get, options_.policy[request.size]);
    BodySink sink{&transfer, &response.body, request.body_limit};
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    transfer.refuse_final_redirects();
    transfer.limit_body(request.body_limit);
    transfer.on_body(write_body, &sink);

    const CURLcode code = transfer.perform();
    const long status = get.status();

    if (code == CURLE_OK) return response;
    response.body = {};
    if (transfer.body_over_limit()) {
      response.outcome = HttpResponse::Outcome::body_failed;
      response.error = transfer.error_text(code);
    } else if (code == CURLE_HTTP_RETURNED_ERROR) {
      response.outcome = HttpResponse::Outcome::request_failed;
      response.error = "http status: " + std::to_string(status);
    } else {
      // A failure after the header block of a final success status is a failed
      // body read; anything earlier (connection, TLS, redirects, a limit or the
      // header budget before the response) is a failed request.
      const bool got_response = transfer.headers_complete() && status >= 200 && status < 300;
      response.outcome = got_response ? HttpResponse::Outcome::body_failed : HttpResponse::Outcome::request_failed;
      response.error = transfer.error_text(code);
    }
    return response;
  }

 private:
  CurlHttpClientOptions options_;
};

}  // namespace

std::shared_ptr<HttpClient> make_curl_http_client(CurlHttpClientOptions options) {
  return std::make_shared<CurlHttpClient>(std::move(options));
}

}  // namespace orvane::assets
