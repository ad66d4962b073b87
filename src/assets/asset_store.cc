/*
 * Reads the store's state: a copy of the active record taken under the shared lock, the pack
 * folder that a record's dir names under the root, and the pending record of next.json.
 */
#include "assets/asset_store.h"

#include <algorithm>
#include <system_error>

#include "assets/relative_path.h"
#include "assets/shell_version.h"
#include "assets/state_file.h"

namespace orvane::assets {

std::optional<ActiveAsset> AssetStore::active_snapshot() const {
  std::shared_lock lock(active_mutex_);
  // A poisoned lock answers as if the embedded baseline were served.
  if (poisoned_.load()) return std::nullopt;
  return active_;
}

std::optional<std::filesystem::path> AssetStore::resolve_version_dir(std::string_view dir) const {
  return assets::resolve_version_dir(root_, dir);
}

std::optional<ActiveAsset> read_active_asset(const AssetStore& store) { return store.active_snapshot(); }

std::optional<std::filesystem::path> resolve_version_dir(const std::filesystem::path& root, std::string_view dir) {
  std::optional<std::filesystem::path> relative = sanitize_relative_path(dir);
  if (!relative) return std::nullopt;
  std::filesystem::path joined = root / *relative;
  // Holds by construction of the vetted path; kept as the last word on it.
  auto [root_end, joined_end] = std::mismatch(root.begin(), root.end(), joined.begin(), joined.end());
  if (root_end != root.end()) return std::nullopt;
  std::error_code error;
  // The error_code overload makes a missing or unreadable index.html give none instead of
  // throwing.
  if (!std::filesystem::is_regular_file(joined / "index.html", error)) return std::nullopt;
  return joined;
}

std::optional<ActiveAsset> read_pending_asset(const AssetStore& store) {
  std::optional<ActiveAsset> pending = read_asset_state(store.state_path(NEXT_STATE_FILE));
  // A record written by another shell version is ignored here, not deleted.
  if (!pending || pending->shell_version != SHELL_VERSION) return std::nullopt;
  if (!store.resolve_version_dir(pending->dir)) return std::nullopt;
  return pending;
}

}  // namespace orvane::assets
