// Unpacks a downloaded, already verified bundle (a ZIP archive in memory)
// through `staging/<generation>` into `versions/<generation>`. Runs on the
// update check's pool thread and takes no lock; only one check runs at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "assets/asset_store.h"
#include "common/result.h"

namespace orvane::assets {

// Largest accepted sum of the declared sizes of the archive's file entries.
inline constexpr std::uint64_t EXTRACT_LIMIT = 134'217'728;

// The entry name as a relative path of plain parts joined by "/", with "."
// and empty parts dropped; none when it holds a NUL, starts with a separator
// or a drive prefix, or has a ".." part anywhere ("/" and "\" both separate).
std::optional<std::string> safe_entry_name(std::string_view name);

// Returns "versions/<generation>". A version folder appears only complete
// and durable, by renaming the staging folder once its files reached stable
// storage. A leftover staging folder of the same generation is cleared
// first; an existing version folder is replaced. A failed install leaves
// neither its staging folder nor a new version folder behind.
Result<std::string> install_asset_bundle(const AssetStore& store, std::uint64_t generation,
                                         std::span<const std::uint8_t> bundle);
// The same for a store folder.
Result<std::string> install_asset_bundle(const std::filesystem::path& root, std::uint64_t generation,
                                         std::span<const std::uint8_t> bundle, StoreDisk& disk = *system_disk());

}  // namespace orvane::assets
