// Streaming HTTP GET for the release feed and the installer download: the
// final status with its reason phrase, the announced size, and the body
// reported chunk by chunk as it arrives, kept in memory or handed to a sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/transfer_limits.h"

namespace orvane::updater {

// Called for every chunk of a 2xx body before it is kept; `announced` is the
// Content-Length of the response, none when missing or unreadable or when a
// Transfer-Encoding frames the body.
using ChunkFn = std::function<void(std::size_t length, std::optional<std::uint64_t> announced)>;

// Takes a 2xx body's bytes in order, each chunk after its report; an error
// stops the transfer and becomes the request's error.
using BodySink = std::function<Status(std::span<const std::uint8_t> bytes)>;

struct ReleaseResponse {
  long status = 0;
  std::string reason;  // canonical phrase of the status, else the server's own
  std::optional<std::uint64_t> announced;
  std::vector<std::uint8_t> body;  // empty unless the status is 2xx and no sink took it
};

// The time limits of a request's size and its largest 2xx body; a longer
// body, or an announced length over it, fails the request.
struct ReleaseBounds {
  TransferSize size = TransferSize::small;
  std::uint64_t body_limit = 0;
};

class ReleaseHttp {
 public:
  virtual ~ReleaseHttp() = default;
  // An error is the client's text for a failed request or body read, or the
  // sink's. A non-2xx status is a response; its body is not read. Without a
  // sink the body is kept in the response.
  virtual Result<ReleaseResponse> get(const std::string& url, const std::vector<std::string>& headers,
                                      const ChunkFn& on_chunk, const BodySink& sink, const ReleaseBounds& bounds) = 0;
};

struct ReleaseHttpOptions {
  std::optional<std::string> ca_file;  // PEM bundle used instead of the system's
  TransferPolicy policy{};
};

// libcurl under the program's transfer rules (common/curl_transfer.h):
// redirects followed hop by hop, each request within its bounds.
std::shared_ptr<ReleaseHttp> make_curl_release_http(ReleaseHttpOptions options = {});

// Content-Length as an unsigned 64-bit decimal with an optional "+".
std::optional<std::uint64_t> parse_content_length(std::string_view value);

// "Not Found" for 404 and so on; empty for a status it does not know.
std::string_view canonical_reason(long status);

}  // namespace orvane::updater
