// Blocking HTTP GET with a body size limit, behind an interface so the update
// check can run against a loopback server in tests. Called on pool threads;
// each call makes its own connection state.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::assets {

struct HttpGet {
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  // Largest accepted body; a body of exactly this length is accepted.
  std::uint64_t body_limit = 0;
};

struct HttpResponse {
  enum class Outcome {
    ok,
    // No usable response: no connection, TLS failure, too many redirects,
    // a status of 400 or more ("http status: {code}").
    request_failed,
    // A response arrived but its body could not be read completely, or it is
    // longer than the limit.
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
};

// libcurl: statuses of 400 or more fail, redirects are followed (at most 10)
// over HTTP(S) only, a proxy named in the environment is used, no time-out.
std::shared_ptr<HttpClient> make_curl_http_client(CurlHttpClientOptions options = {});

}  // namespace orvane::assets
