// HTTP request and response records exchanged with URL-scheme handlers.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orvane::shell {

using Header = std::pair<std::string, std::string>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<Header> headers;
  std::vector<std::uint8_t> body;
};

// Headers keep the order in which they were added.
struct HttpResponse {
  std::uint16_t status = 200;
  std::vector<Header> headers;
  std::vector<std::uint8_t> body;
};

}  // namespace orvane::shell
