// The synchronous asset commands. The dispatcher runs them on the UI thread
// with the registered store; none touches the network.
#pragma once

#include "assets/asset_status.h"
#include "assets/asset_store.h"
#include "common/result.h"

namespace orvane::assets {

// The status as it is now. Never fails.
AssetStatus asset_status(const AssetStore& store);

// Activates the usable pending pack while the program runs: confirm.json and
// active.json name it, next.json is deleted, the scheme serves it from now
// on, and pack folders other than it and its rollback target are pruned.
// No usable pending pack, or one not newer than the active one, is answered
// with a status saying so. Fails only with the state writer's error text.
Result<AssetStatus> asset_apply(AssetStore& store);

// Confirms that the active pack has started: deletes confirm.json when it
// names the active generation. Never fails.
AssetStatus asset_ready(const AssetStore& store);

}  // namespace orvane::assets
