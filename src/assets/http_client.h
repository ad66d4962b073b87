// Blocking HTTP GET with a body size limit, behind an interface so the update
// check can run against a loopback server in tests. Called on pool threads;
// each call makes its own connection state.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/transfer_limits.h"

namespace orvane::assets {

struct HttpGet {
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  // Largest accepted body; a body of exactly this length is accepted.
  std::uint64_t body_limit = 0;
  TransferSize size = TransferSize::small;
};

struct HttpResponse {
  enum class Outcome {
    ok,
    // No usable response: no connection, TLS failure, a redirect refused or
    // one too many, a status of 400 or more ("http status: {code}"), a 3xx
    // that is not followed, a 101, headers over their budget or cut off,
    // conflicting Content-Length values, a time limit hit before the
    // response.
    request_failed,
    // A response arrived but its body could not be read completely, or it is
    // longer than the limit (an announced length included).
    body_failed,
  };
  Outcome outcome = Outcome::ok;
  std::string error;  // the client's text when outcome != ok
  std::vector<std::uint8_t> body;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  virtual HttpResponse get(const HttpGet& request) = 0;
};

struct CurlHttpClientOptions {
  // A PEM bundle of trusted CAs used instead of the system's; verification
  // of the peer and its host name always stays on.
  std::optional<std::string> ca_file;
  TransferPolicy policy{};
};

// libcurl under the program's transfer rules (curl_transfer.h): statuses of
// 400 or more and a 3xx that is not followed fail, redirects are followed hop
// by hop, a proxy named in the environment is used for all but loopback
// hosts, each request within the limits of its size.
std::shared_ptr<HttpClient> make_curl_http_client(CurlHttpClientOptions options = {});

}  // namespace orvane::assets
