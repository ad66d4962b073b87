// The records the document commands hand to the page: the answer of a
// successful save, download or print, and the payload of the progress event.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "documents/document_folder.h"

namespace orvane::documents {

struct DocumentResult {
  std::string path;       // the stored file's full path; invalid Unicode replaced by U+FFFD
  std::string file_name;  // its last component, the free name that was chosen
  std::string folder;     // the folder's display text, "~/orvane"
  std::string platform;   // "desktop"
  bool shared = false;    // false in every answer
};

struct DocumentProgress {
  std::string file_name;  // the name fixed before the free-name search
  std::uint64_t downloaded = 0;
  std::optional<std::uint64_t> total;
  std::optional<std::uint8_t> percent;  // 0 to 100
  std::string state;                    // "preparing", "downloading" or "done"
};

// Compact JSON, keys in declaration order, absent values as null.
Result<std::string> document_result_json(const DocumentResult& record);
Result<std::string> document_progress_json(const DocumentProgress& record);

// The answer for a file stored at `final_path` in `folder`; `fallback_name`
// stands in when the path has no file name.
DocumentResult document_result_for(const std::filesystem::path& final_path, const DocumentFolder& folder,
                                   std::string_view fallback_name);

}  // namespace orvane::documents
