// Downloading a document from an allowed host into the documents folder.
// Runs on a blocking-pool thread for the whole transfer; keeps no state
// between calls.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "common/result.h"
#include "documents/document_fetch.h"
#include "documents/document_records.h"
#include "documents/document_save.h"

namespace orvane::documents {

struct DownloadSettings {
  // A new client for each download; none: libcurl with default settings.
  std::function<std::unique_ptr<DocumentHttpClient>()> client;
  std::uint64_t max_bytes = MAX_DOCUMENT_BYTES;  // lowered only in tests
};

// The request's headers: "Cache-Control: no-cache" and the product's user agent.
std::vector<std::string> document_request_headers();

// GETs `url` (HTTPS from DOCUMENT_HOSTS, plain HTTP from a loopback entry) and
// stores the body under the sanitised name (a numbered name when it is
// taken), streaming it in chunks into a private temporary file (PartFile)
// with throttled "downloading" events and a "done" event on success. Nothing
// but the folder remains after a failure.
Result<DocumentResult> download_document_file(const DocumentContext& context, std::string_view url,
                                              std::optional<std::string_view> requested,
                                              const DownloadSettings& settings = {});

}  // namespace orvane::documents
