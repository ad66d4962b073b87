/*
 * Parses the text with curl's URL API to tell whether it is an absolute URL; any failure,
 * including no memory for the handle, gives an error naming the text and curl's reason.
 */
#include "updater/absolute_url.h"

#include <memory>
#include <string>

#include <curl/curl.h>

namespace orvane::updater {

Status check_absolute_url(std::string_view url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
  if (!handle) return make_error("invalid URL `" + std::string(url) + "`: out of memory");
  // Without CURLU_DEFAULT_SCHEME a text lacking a scheme is refused.
  CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, std::string(url).c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (code != CURLUE_OK) {
    return make_error("invalid URL `" + std::string(url) + "`: " + curl_url_strerror(code));
  }
  return {};
}

}  // namespace orvane::updater
