#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include <utf8/checked.h>

#include "assets/asset_store.h"
#include "assets/relative_path.h"
#include "assets/state_file.h"

namespace orvane::assets {
namespace {

void keep_dir(std::vector<std::string>& keep, const std::string& dir) {
  if (std::optional<std::string> name = version_dir_name(dir)) keep.push_back(std::move(*name));
}

}  // namespace

void prune_asset_versions(const AssetStore& store) {
  if (store.active_lock_poisoned()) return;
  std::vector<std::string> keep;
  if (std::optional<ActiveAsset> active = store.active_snapshot()) {
    keep_dir(keep, active->dir);
    if (active->previous) keep_dir(keep, active->previous->dir);
  }
  // The staged record is kept as it is on disk; its own rollback target is not.
  if (std::optional<ActiveAsset> next = read_asset_state(store.state_path(NEXT_STATE_FILE))) {
    keep_dir(keep, next->dir);
  }

  std::error_code error;
  for (std::filesystem::directory_iterator it(store.root() / VERSIONS_DIR, error), end; !error && it != end;
       it.increment(error)) {
    const std::filesystem::directory_entry& entry = *it;
    const std::string name = utf8::replace_invalid(entry.path().filename().string());
    if (std::find(keep.begin(), keep.end(), name) != keep.end()) continue;
    std::error_code ignored;
    const std::filesystem::file_status status = entry.symlink_status(ignored);
    if (ignored) continue;
    // Removed as a folder: a folder goes with its content and a link goes by
    // itself, while a plain file is not a folder and stays.
    if (std::filesystem::is_directory(status) || std::filesystem::is_symlink(status)) {
      std::filesystem::remove_all(entry.path(), ignored);
    }
  }
}

}  // namespace orvane::assets
