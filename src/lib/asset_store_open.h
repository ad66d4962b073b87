// The application-handle side of opening the asset store and of finding the
// user's home folder.
#pragma once

#include <memory>

#include "assets/asset_store.h"
#include "common/result.h"
#include "documents/document_folder.h"
#include "shell/app_handle.h"

namespace orvane::lib {

// Opens the store in the application's data folder; "could not resolve app
// data directory: {}" when the shell knows no data folder.
Result<std::shared_ptr<assets::AssetStore>> open_asset_store(const shell::AppHandle& app);

documents::HomeDirLookup home_dir_lookup(const shell::AppHandle& app);

}  // namespace orvane::lib
