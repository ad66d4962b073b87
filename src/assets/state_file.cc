/*
 * Encodes asset records to JSON and writes them through a temporary file beside the target, and
 * reads them back, treating any missing or undecodable file as absent. write_state checks the
 * encoding result, creates the parent folder through make_private_folder, and then passes the
 * bytes and the StoreDisk to replace_file. Passing the StoreDisk through means each durability
 * step can be recorded or failed by a test disk.
 */
#include "assets/state_file.h"

#include <string>
#include <system_error>

#include "assets/asset_record_json.h"
#include "assets/file_io.h"
#include "common/private_folder.h"

namespace orvane::assets {
namespace {

Status write_state(const std::filesystem::path& path, const Result<std::string>& encoded, StoreDisk& disk) {
  if (!encoded) return Error{"could not encode state: " + encoded.error()};
  const std::filesystem::path folder = path.parent_path();
  // A bare name such as "active.json" has no parent folder, so it is refused rather than written
  // to the working directory.
  if (folder.empty()) return Error{"state path has no parent"};
  if (std::error_code error = make_private_folder(folder))
    return Error{"could not create state directory: " + os_error_text(error)};
  std::filesystem::path temp_path = path;
  // replace_extension swaps ".json" for ".tmp", so "active.json" and "next.json" get separate
  // temporary files, "active.tmp" and "next.tmp".
  temp_path.replace_extension("tmp");
  return replace_file(path, temp_path, *encoded, disk);
}

}  // namespace

Status write_asset_state(const std::filesystem::path& path, const ActiveAsset& record, StoreDisk& disk) {
  return write_state(path, encode_active_asset(record), disk);
}

Status write_confirm_state(const std::filesystem::path& path, const ConfirmAsset& record, StoreDisk& disk) {
  return write_state(path, encode_confirm_asset(record), disk);
}

std::optional<ActiveAsset> read_asset_state(const std::filesystem::path& path) {
  std::optional<std::string> content = read_whole_file(path);
  if (!content) return std::nullopt;
  Result<ActiveAsset> record = decode_active_asset(*content);
  if (!record) return std::nullopt;
  return std::move(*record);
}

std::optional<std::uint64_t> read_confirm_state(const std::filesystem::path& path) {
  std::optional<std::string> content = read_whole_file(path);
  if (!content) return std::nullopt;
  Result<ConfirmAsset> record = decode_confirm_asset(*content);
  if (!record) return std::nullopt;
  // Only the generation is kept; the rest of the decoded record is dropped.
  return record->generation;
}

}  // namespace orvane::assets
