// Opening the store: its folders, then the reconciliation of the state files
// left by the previous run. The order of the steps decides the outcome when
// several files are present: the version guard first, then the rollback of an
// unconfirmed activation, then the activation of a pending bundle (which
// takes the record rolled back to as its rollback target), the folder check
// last.
#include <system_error>

#include "assets/asset_store.h"
#include "assets/file_io.h"
#include "assets/shell_version.h"
#include "assets/state_file.h"
#include "common/log.h"
#include "common/private_folder.h"

namespace orvane::assets {
namespace {

// A record written by another program version invalidates every state file
// and every installed bundle; staging is left alone.
void apply_version_guard(const AssetStore& store, std::optional<ActiveAsset>& working) {
  if (!working || working->shell_version == SHELL_VERSION) return;
  remove_file_if_present(store.state_path(ACTIVE_STATE_FILE));
  remove_file_if_present(store.state_path(NEXT_STATE_FILE));
  remove_file_if_present(store.state_path(CONFIRM_STATE_FILE));
  const std::filesystem::path versions = store.root() / VERSIONS_DIR;
  std::error_code ignored;
  std::filesystem::remove_all(versions, ignored);
  std::filesystem::create_directories(versions, ignored);
  working.reset();
}

// An activation that never confirmed its start goes back one step. When the
// rollback cannot be written, the pack rolled back to is served all the same
// (the unconfirmed one is not trusted), and confirm.json stays so that the
// next start rolls back again.
Status roll_back_unconfirmed(const AssetStore& store, std::optional<ActiveAsset>& working) {
  const std::optional<std::uint64_t> unconfirmed = read_confirm_state(store.state_path(CONFIRM_STATE_FILE));
  if (!unconfirmed) return {};
  if (working && working->generation == *unconfirmed) {
    if (working->previous && store.resolve_version_dir(working->previous->dir)) {
      const PreviousAsset previous = *working->previous;
      working =
          ActiveAsset{previous.generation, previous.label, previous.dir, std::string(SHELL_VERSION), std::nullopt};
      if (Status written = write_asset_state(store.state_path(ACTIVE_STATE_FILE), *working, store.disk()); !written) {
        return written;
      }
    } else {
      working.reset();
      const std::filesystem::path active = store.state_path(ACTIVE_STATE_FILE);
      remove_file_if_present(active);
      if (read_asset_state(active)) return Error{"could not delete " + active.string()};
    }
  }
  remove_file_if_present(store.state_path(CONFIRM_STATE_FILE));
  return {};
}

// A staged bundle becomes active, unconfirmed until the page reports ready.
// When it cannot be written, the record that was active stays active, and
// next.json stays for a later start.
Status activate_pending(const AssetStore& store, std::optional<ActiveAsset>& working) {
  std::optional<ActiveAsset> pending = read_asset_state(store.state_path(NEXT_STATE_FILE));
  if (!pending) return {};
  if (pending->shell_version != SHELL_VERSION || !store.resolve_version_dir(pending->dir)) {
    remove_file_if_present(store.state_path(NEXT_STATE_FILE));
    return {};
  }
  pending->previous = working ? std::optional(PreviousAsset::from_active(*working)) : std::nullopt;
  // confirm.json first: an active.json naming the new bundle never exists
  // without the note that it is unconfirmed.
  const std::filesystem::path confirm = store.state_path(CONFIRM_STATE_FILE);
  if (Status written = write_confirm_state(confirm, ConfirmAsset{pending->generation}, store.disk()); !written) {
    return written;
  }
  if (Status written = write_asset_state(store.state_path(ACTIVE_STATE_FILE), *pending, store.disk()); !written) {
    remove_file_if_present(confirm);
    return written;
  }
  remove_file_if_present(store.state_path(NEXT_STATE_FILE));
  working = std::move(pending);
  return {};
}

void check_active_folder(const AssetStore& store, std::optional<ActiveAsset>& working) {
  if (!working || store.resolve_version_dir(working->dir)) return;
  working.reset();
  remove_file_if_present(store.state_path(ACTIVE_STATE_FILE));
}

}  // namespace

Result<std::shared_ptr<AssetStore>> AssetStore::open(const shell::AppHandle& app) {
  const auto& data_dir = app.data_dir();
  if (data_dir.empty()) return make_error("could not resolve app data directory: unknown path");
  return open_at(data_dir);
}

Result<std::shared_ptr<AssetStore>> AssetStore::open_at(const std::filesystem::path& app_data_dir,
                                                        std::shared_ptr<StoreDisk> disk) {
  std::filesystem::path root = app_data_dir / STORE_DIR;
  std::error_code error = make_private_folder(root);
  if (!error) std::filesystem::create_directories(root / VERSIONS_DIR, error);
  if (error) return Error{"could not create asset versions directory: " + os_error_text(error)};
  std::filesystem::create_directories(root / STAGING_DIR, error);
  if (error) return Error{"could not create asset staging directory: " + os_error_text(error)};

  std::shared_ptr<AssetStore> store(new AssetStore(std::move(root), std::move(disk)));
  std::optional<ActiveAsset> working = read_asset_state(store->state_path(ACTIVE_STATE_FILE));
  apply_version_guard(*store, working);
  // Once a write fails the disk no longer holds what this start decided:
  // nothing further is activated or pruned, and the next start tries again.
  bool recorded = true;
  if (Status rolled_back = roll_back_unconfirmed(*store, working); !rolled_back) {
    ORVANE_WARN(LOG_TARGET, "unconfirmed asset pack stays recorded for the next start: {}", rolled_back.error());
    recorded = false;
  }
  if (recorded) {
    if (Status activated = activate_pending(*store, working); !activated) {
      ORVANE_WARN(LOG_TARGET, "pending asset pack stays pending for a later start: {}", activated.error());
      recorded = false;
    }
  }
  check_active_folder(*store, working);
  store->replace_active(std::move(working));
  if (recorded) prune_asset_versions(*store);
  ORVANE_INFO(LOG_TARGET, "asset store ready at {} (shell {}, api {})", store->root().string(), SHELL_VERSION,
              SHELL_API);
  return store;
}

}  // namespace orvane::assets
