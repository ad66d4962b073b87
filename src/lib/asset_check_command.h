// The asset_check command: the update check on the blocking pool, answered
// from the runtime worker that picks up its result.
#pragma once

#include <functional>

#include "assets/asset_status.h"
#include "assets/asset_store.h"
#include "common/result.h"
#include "lib/command_runner.h"
#include "lib/page_args.h"

namespace orvane::lib {

// A blocking check of the store (the product's is assets::run_asset_check).
using AssetCheckFn = std::function<Result<assets::AssetStatus>(assets::AssetStore& store, bool force)>;

// The command's body: `force` none counts as false; `check` runs on the
// blocking pool with the registered store. An exception out of it rejects
// with "asset check task failed: {}", an error text rejects unchanged.
AsyncBody<AssetCheckArgs> asset_check_body(AssetCheckFn check);

}  // namespace orvane::lib
