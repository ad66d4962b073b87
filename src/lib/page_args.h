// The page arguments of each command that takes any, read in the order the
// command lists them; the first that cannot be read is the error (the whole
// rejection text, see command_args.h). Keys not named here are ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "lib/command_args.h"

namespace orvane::lib {

// Commands without page arguments: any payload is accepted.
struct NoArgs {};

struct AssetCheckArgs {
  std::optional<bool> force;  // none: false
};

struct SaveDocumentArgs {
  std::string file_name;
  std::vector<std::uint8_t> data;
  std::optional<std::string> mime_type;
};

struct DownloadDocumentArgs {
  std::string url;
  std::optional<std::string> file_name;
};

struct PrintDocumentArgs {
  std::string file_name;
  std::uint32_t page_size = 0;
  std::uint32_t page_orientation = 0;
};

Result<NoArgs> read_no_args(const CommandArgs& args);
// `force`: optional flag.
Result<AssetCheckArgs> read_asset_check_args(const CommandArgs& args);
// `fileName`: text; `data`: byte array; `mimeType`: optional text.
Result<SaveDocumentArgs> read_save_document_args(const CommandArgs& args);
// `url`: text; `fileName`: optional text.
Result<DownloadDocumentArgs> read_download_document_args(const CommandArgs& args);
// `fileName`: text; `pageSize`, `pageOrientation`: unsigned 32-bit.
Result<PrintDocumentArgs> read_print_document_args(const CommandArgs& args);

}  // namespace orvane::lib
