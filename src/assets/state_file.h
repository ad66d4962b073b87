// The asset store's state files (active.json, next.json, confirm.json). Each
// operation takes the full path from its caller. Writes go through a
// temporary file beside the target, named like it with the extension "tmp",
// which is always created anew: whatever sits at that name is removed first,
// a folder there fails the write.
// Reads never fail: a missing, unreadable or invalid file is absent. None of
// these take a lock or log; they may run on any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "assets/asset_records.h"
#include "assets/store_disk.h"
#include "common/result.h"

namespace orvane::assets {

// Error texts: "could not encode state: {}", "state path has no parent",
// "could not create state directory: {}", "could not write state: {}",
// "could not commit state: {}". On failure the existing file is unchanged.
Status write_asset_state(const std::filesystem::path& path, const ActiveAsset& record,
                         StoreDisk& disk = *system_disk());
Status write_confirm_state(const std::filesystem::path& path, const ConfirmAsset& record,
                           StoreDisk& disk = *system_disk());

std::optional<ActiveAsset> read_asset_state(const std::filesystem::path& path);
// The generation held by a confirm.json.
std::optional<std::uint64_t> read_confirm_state(const std::filesystem::path& path);

}  // namespace orvane::assets
