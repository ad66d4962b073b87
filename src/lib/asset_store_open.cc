/*
 * Adapts the shell's application handle, turning an empty data or home folder path into an error.
 */
#include "lib/asset_store_open.h"

namespace orvane::lib {

Result<std::shared_ptr<assets::AssetStore>> open_asset_store(const shell::AppHandle& app) {
  const auto& data_dir = app.data_dir();
  if (data_dir.empty()) return make_error("could not resolve app data directory: unknown path");
  return assets::AssetStore::open_at(data_dir);
}

documents::HomeDirLookup home_dir_lookup(const shell::AppHandle& app) {
  // The handle is captured by value, so the lookup outlives the caller's reference.
  return [app]() -> Result<std::filesystem::path> {
    const auto& home = app.home_dir();
    if (home.empty()) return make_error("unknown path");
    return home;
  };
}

}  // namespace orvane::lib
