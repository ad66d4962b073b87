// Blocking JSON-over-HTTP calls to the WebDriver endpoint (libcurl).
#pragma once

#include <chrono>
#include <string>

#include "common/result.h"

namespace orvane::e2e {

struct HttpReply {
  long status = 0;
  std::string body;
};

// `method` is "GET", "POST" or "DELETE"; `body` is sent only for POST.
Result<HttpReply> http_request(const std::string& method, const std::string& url, const std::string& body,
                               std::chrono::milliseconds timeout);

}  // namespace orvane::e2e
