// Saving bytes handed over by the page as a document. Runs on a blocking-pool
// thread; keeps no state between calls.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "common/result.h"
#include "documents/document_file.h"
#include "documents/document_folder.h"
#include "documents/document_progress.h"
#include "documents/document_records.h"

namespace orvane::documents {

// 200 MiB; a document of exactly this size is accepted.
inline constexpr std::uint64_t MAX_DOCUMENT_BYTES = 209'715'200;
inline constexpr std::string_view DOCUMENT_TOO_LARGE = "document is larger than the 200 MB limit";

// What a document command reaches of the application.
struct DocumentContext {
  HomeDirLookup home;
  ProgressEmitter emit;
  TemporaryFiles temporary_files = TemporaryFiles::unnamed_when_possible;  // named only in tests
};

// Stores `bytes` under the sanitised `requested` name (a numbered name when it
// is taken), written first to a private temporary file (PartFile). Sends one
// "downloading" event once the write and the naming are over, whatever their
// outcome, and "done" on success.
// `max_bytes` is MAX_DOCUMENT_BYTES except in tests.
Result<DocumentResult> save_document_file(const DocumentContext& context, std::string_view requested,
                                          std::span<const std::uint8_t> bytes,
                                          std::uint64_t max_bytes = MAX_DOCUMENT_BYTES);

}  // namespace orvane::documents
