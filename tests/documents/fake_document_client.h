// A document HTTP client that plays a scripted response: a request failure,
// or a Content-Length header and body pieces, then an end or a read error.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "documents/document_fetch.h"

namespace orvane::documents::test {

struct ScriptedResponse {
  std::optional<std::string> request_error;   // set: no response at all
  std::optional<std::string> content_length;  // the raw header value
  std::uint64_t body_size = 0;                // sent in DOWNLOAD_CHUNK_BYTES pieces
  std::optional<std::string> read_error;      // after the body
};

// A response with `body_size` bytes of body, the Content-Length header
// `length` when set, and the read error `read_error` after the body.
inline ScriptedResponse respond(std::uint64_t body_size, std::optional<std::string> length = std::nullopt,
                                std::optional<std::string> read_error = std::nullopt) {
  ScriptedResponse script;
  script.content_length = std::move(length);
  script.body_size = body_size;
  script.read_error = std::move(read_error);
  return script;
}

inline ScriptedResponse no_response(std::string error) {
  ScriptedResponse script;
  script.request_error = std::move(error);
  return script;
}

class FakeDocumentClient final : public DocumentHttpClient {
 public:
  explicit FakeDocumentClient(ScriptedResponse script, std::vector<DocumentRequest>* seen = nullptr)
      : script_(std::move(script)), seen_(seen) {}

  DocumentFetchOutcome get(const DocumentRequest& request, DocumentBodySink& sink) override {
    using Kind = DocumentFetchOutcome::Kind;
    if (seen_) seen_->push_back(request);
    if (script_.request_error) return {Kind::request_failed, *script_.request_error};
    if (!sink.on_response(script_.content_length)) return {Kind::stopped, {}};
    const std::vector<std::uint8_t> buffer(DOWNLOAD_CHUNK_BYTES, 'd');
    for (std::uint64_t left = script_.body_size; left > 0;) {
      const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
      if (!sink.on_chunk(buffer.data(), piece)) return {Kind::stopped, {}};
      left -= piece;
    }
    if (script_.read_error) return {Kind::read_failed, *script_.read_error};
    return {};
  }

 private:
  ScriptedResponse script_;
  std::vector<DocumentRequest>* seen_;
};

}  // namespace orvane::documents::test
