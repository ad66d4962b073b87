#include <string>
#include <utility>

#include "assets/http_client.h"
#include "common/curl_get.h"

namespace orvane::assets {
namespace {

struct BodySink {
  std::vector<std::uint8_t>* body;
  std::uint64_t limit;
  bool over_limit = false;
};

size_t write_body(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const size_t length = size * count;
  if (length > sink->limit - sink->body->size()) {
    sink->over_limit = true;
    return 0;  // makes libcurl stop with CURLE_WRITE_ERROR
  }
  sink->body->insert(sink->body->end(), data, data + length);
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
    BodySink sink{&response.body, request.body_limit};
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);

    const CURLcode code = curl_easy_perform(curl);
    const long status = get.status();

    if (code == CURLE_OK) return response;
    response.body.clear();
    if (sink.over_limit) {
      response.outcome = HttpResponse::Outcome::body_failed;
      response.error = "the response body is larger than request limit: " + std::to_string(request.body_limit);
    } else if (code == CURLE_HTTP_RETURNED_ERROR) {
      response.outcome = HttpResponse::Outcome::request_failed;
      response.error = "http status: " + std::to_string(status);
    } else {
      // A failure after a final success status is a failed body read; anything
      // earlier (connection, TLS, redirects) is a failed request.
      const bool got_response = status >= 200 && status < 300 && code != CURLE_TOO_MANY_REDIRECTS;
      response.outcome = got_response ? HttpResponse::Outcome::body_failed : HttpResponse::Outcome::request_failed;
      response.error = get.error_text(code);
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
