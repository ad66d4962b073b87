// A streaming HTTP GET for document downloads: the body is handed over chunk
// by chunk as it arrives, never held whole. Behind an interface so that tests
// can provoke read errors and odd headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/transfer_limits.h"

namespace orvane::documents {

// Size of one body read.
inline constexpr std::size_t DOWNLOAD_CHUNK_BYTES = 65'536;

struct DocumentRequest {
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  // The download's own rule for each redirect hop; none: the common rules only.
  HopCheck check_hop;
};

// Receives one response. An error from either call stops the transfer.
class DocumentBodySink {
 public:
  virtual ~DocumentBodySink() = default;
  // The final response's headers are complete: called once, before any chunk.
  // `content_length` is the header's one value (identical repeats are one)
  // without surrounding white space, none when the header is absent or a
  // Transfer-Encoding frames the body (the name is matched without regard
  // to case).
  virtual Status on_response(const std::optional<std::string>& content_length) = 0;
  // At most DOWNLOAD_CHUNK_BYTES bytes of the body.
  virtual Status on_chunk(const std::uint8_t* data, std::size_t size) = 0;
};

struct DocumentFetchOutcome {
  enum class Kind {
    ok,  // the body ended without an error
    // No response: connection, TLS, a redirect refused or one too many, a
    // status of 400 or more ("http status: {code}"), a 3xx that is not
    // followed, a 101, headers over their budget or cut off, conflicting
    // Content-Length values, a time limit.
    request_failed,
    read_failed,  // the body could not be read to its end, or stalled or ran out of time
    stopped,      // the sink answered an error
  };
  Kind kind = Kind::ok;
  std::string error;  // the client's text for request_failed and read_failed
};

class DocumentHttpClient {
 public:
  virtual ~DocumentHttpClient() = default;
  virtual DocumentFetchOutcome get(const DocumentRequest& request, DocumentBodySink& sink) = 0;
};

struct DocumentClientOptions {
  // PEM bundle of trusted CAs instead of the system's (tests); peer and host
  // name verification stay on.
  std::optional<std::string> ca_file;
  // A document is a large request.
  TransferPolicy policy{};
};

// libcurl under the program's transfer rules (common/curl_transfer.h):
// redirects followed hop by hop, statuses of 400 or more and a 3xx that is not
// followed fail, an environment proxy is used for all but loopback hosts, the
// time limits of a large request.
std::unique_ptr<DocumentHttpClient> make_curl_document_client(DocumentClientOptions options = {});

// An announced length: visible ASCII and tabs only, an optional '+', then
// decimal digits that fit in 64 bits. None for anything else.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

}  // namespace orvane::documents
