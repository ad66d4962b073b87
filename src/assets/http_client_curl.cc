#include <curl/curl.h>

#include <mutex>
#include <string>
#include <utility>

#include "assets/http_client.h"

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
  explicit CurlHttpClient(CurlHttpClientOptions options) : options_(std::move(options)) {
    static std::once_flag global_init;
    std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  }

  HttpResponse get(const HttpGet& request) override {
    HttpResponse response;
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
      response.outcome = HttpResponse::Outcome::request_failed;
      response.error = "could not create HTTP client";
      return response;
    }
    curl_slist* headers = nullptr;
    for (const auto& header : request.headers) headers = curl_slist_append(headers, header.c_str());

    char error_buffer[CURL_ERROR_SIZE] = {};
    BodySink sink{&response.body, request.body_limit};
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    if (options_.ca_file) curl_easy_setopt(curl, CURLOPT_CAINFO, options_.ca_file->c_str());

    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);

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
      response.error = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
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
