/*
 * Reads each command's named page arguments into its struct through take. Take moves a good value
 * into the field, or stores the failed read's error unchanged and returns false.
 */
#include "lib/page_args.h"

#include <utility>

namespace orvane::lib {

// Moves a read value into `target`; false (with `error` set) when it failed.
template <typename T, typename U>
static bool take(Result<T> read, U& target, Error& error) {
  if (!read) {
    error = Error{read.error()};
    return false;
  }
  // U may differ from T as long as the value assigns to it; read is taken by value, so its value
  // can be moved out.
  target = std::move(read.value());
  return true;
}

Result<NoArgs> read_no_args(const CommandArgs&) { return NoArgs{}; }

Result<AssetCheckArgs> read_asset_check_args(const CommandArgs& args) {
  AssetCheckArgs out;
  Error error;
  if (!take(args.optional_flag("force"), out.force, error)) return error;
  return out;
}

Result<SaveDocumentArgs> read_save_document_args(const CommandArgs& args) {
  SaveDocumentArgs out;
  Error error;
  // The || chain short-circuits, so once one key fails the later keys are not read, and error
  // holds the first failure.
  if (!take(args.text("fileName"), out.file_name, error) || !take(args.bytes("data"), out.data, error) ||
      !take(args.optional_text("mimeType"), out.mime_type, error)) {
    return error;
  }
  return out;
}

Result<DownloadDocumentArgs> read_download_document_args(const CommandArgs& args) {
  DownloadDocumentArgs out;
  Error error;
  // As above: url is read first, so a bad url is reported even when fileName is also bad.
  if (!take(args.text("url"), out.url, error) || !take(args.optional_text("fileName"), out.file_name, error)) {
    return error;
  }
  return out;
}

Result<PrintDocumentArgs> read_print_document_args(const CommandArgs& args) {
  PrintDocumentArgs out;
  Error error;
  if (!take(args.text("fileName"), out.file_name, error) || !take(args.u32("pageSize"), out.page_size, error) ||
      !take(args.u32("pageOrientation"), out.page_orientation, error)) {
    return error;
  }
  return out;
}

}  // namespace orvane::lib
