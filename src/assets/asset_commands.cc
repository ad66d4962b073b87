/*
 * Implements the synchronous status, apply and ready commands over the asset state files.
 * asset_apply moves a pack from next.json to active.json, writing confirm.json first. It then
 * swaps the in-memory record and prunes old pack folders. asset_ready deletes confirm.json once it
 * names the active generation, so the next start no longer treats that pack as unconfirmed.
 */
#include "assets/asset_commands.h"

#include <optional>
#include <string>
#include <utility>

#include "assets/file_io.h"
#include "assets/shell_version.h"
#include "assets/state_file.h"
#include "common/log.h"

namespace orvane::assets {

AssetStatus asset_status(const AssetStore& store) {
  AssetStatus status = build_asset_status(store, {});
  // The pending generation is logged as a number, or as "none".
  const std::string pending =
      status.pending_generation ? std::to_string(*status.pending_generation) : std::string("none");
  ORVANE_INFO(LOG_TARGET, "asset_status: shell={} source={} active={} pending={} via=command", status.shell_version,
              status.source, status.active_generation, pending);
  return status;
}

Result<AssetStatus> asset_apply(AssetStore& store) {
  ORVANE_INFO(LOG_TARGET, "asset_apply command invoked");
  std::optional<ActiveAsset> pending = read_pending_asset(store);
  if (!pending) return build_asset_status(store, "No downloaded asset update is ready.");

  const std::optional<ActiveAsset> active = read_active_asset(store);
  // A pending pack that is not newer than the active one is stale; deleting its next.json stops it
  // from being offered again.
  if (active && active->generation >= pending->generation) {
    remove_file_if_present(store.state_path(NEXT_STATE_FILE));
    return build_asset_status(store, "You are up to date.");
  }

  // The active pack becomes the rollback target; with no active pack the field is explicitly
  // cleared.
  pending->previous = active ? std::optional<PreviousAsset>(PreviousAsset::from_active(*active)) : std::nullopt;
  // confirm.json goes first: an activation that is on disk is then always
  // one that the next start rolls back unless the pack confirms.
  if (Status written =
          write_confirm_state(store.state_path(CONFIRM_STATE_FILE), ConfirmAsset{pending->generation}, store.disk());
      !written) {
    return Error{written.error()};
  }
  if (Status written = write_asset_state(store.state_path(ACTIVE_STATE_FILE), *pending, store.disk()); !written) {
    return Error{written.error()};
  }
  remove_file_if_present(store.state_path(NEXT_STATE_FILE));
  // A failed swap leaves the files already written, so the new pack still activates at the next
  // start.
  if (!store.replace_active(*pending)) {
    ORVANE_WARN(LOG_TARGET, "active record lock poisoned; pack activates at the next start");
  }
  prune_asset_versions(store);
  ORVANE_INFO(LOG_TARGET, "asset pack activated in-session");
  return build_asset_status(store, "Asset update applied.");
}

AssetStatus asset_ready(const AssetStore& store) {
  ORVANE_INFO(LOG_TARGET, "asset_ready command invoked");
  const std::optional<ActiveAsset> active = read_active_asset(store);
  const std::optional<std::uint64_t> confirmed = read_confirm_state(store.state_path(CONFIRM_STATE_FILE));
  // Only a confirm.json that names the running generation is deleted; a mismatched one stays.
  if (confirmed && active && *confirmed == active->generation) {
    remove_file_if_present(store.state_path(CONFIRM_STATE_FILE));
    ORVANE_INFO(LOG_TARGET, "asset generation {} confirmed ready", *confirmed);
  }
  return build_asset_status(store, {});
}

}  // namespace orvane::assets
