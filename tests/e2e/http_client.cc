/*
 * Sends one blocking HTTP request with libcurl and returns the status and body. Each call uses a
 * fresh easy handle that unique_ptr frees, while libcurl's global setup runs once, on the first
 * call. Only transport failures become errors, so a 4xx or 5xx reply comes back as an ordinary
 * reply with its status.
 */
#include "e2e/http_client.h"

#include <curl/curl.h>

#include <memory>

namespace orvane::e2e {
namespace {

// Write callback: appends each chunk to the target string. Returning the full size tells libcurl
// every byte was taken; returning less would abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

}  // namespace

Result<HttpReply> http_request(const std::string& method, const std::string& url, const std::string& body,
                               std::chrono::milliseconds timeout) {
  // The function-local static runs the setup once. If it fails, this call and every later call
  // return the error.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!initialised) return make_error("could not initialise libcurl");
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return make_error("could not make an HTTP handle");

  HttpReply reply;
  // The JSON content type is sent with every method, not only with POST.
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8");
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(headers, curl_slist_free_all);
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers);
  // "*" bypasses any proxy from the environment for all hosts, so local endpoints are reached
  // directly.
  curl_easy_setopt(curl.get(), CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  // Stops libcurl from using signals for its timeouts, which it requires when used from several
  // threads.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply.body);
  if (method == "POST") {
    curl_easy_setopt(curl.get(), CURLOPT_POST, 1L);
    // POSTFIELDS keeps only the pointer, so body must live until the perform call. The explicit
    // size sends bytes past any NUL.
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  } else if (method != "GET") {
    // Other methods, for example DELETE, are sent by name with no body.
    curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  CURLcode code = curl_easy_perform(curl.get());
  if (code != CURLE_OK) return make_error(method + " " + url + ": " + curl_easy_strerror(code));
  // Filled only after a completed transfer, so a failed call never reaches this.
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

}  // namespace orvane::e2e
