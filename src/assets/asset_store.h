// The asset store: downloaded front-end bundles on disk under
// `<app data>/web-assets` and the record of the one the URL scheme serves.
//
// One store per running program, opened on the UI thread by the set-up step
// and shared afterwards between the UI thread (scheme requests, the
// synchronous asset commands) and one update check at a time on a pool thread.
//
// Locks: the active record sits under a reader-writer lock that is held only
// to copy or replace the record; `last_check` under a mutex. Where both are
// held, `last_check` is taken first. No holder of the active lock runs code
// that can fail; should a mutation passed to update_active() throw anyway,
// the lock is marked poisoned for good: readers then see no active record,
// writers change nothing and pruning deletes nothing.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string_view>
#include <utility>

#include "assets/asset_records.h"
#include "assets/store_disk.h"
#include "common/result.h"
#include "shell/app_handle.h"

namespace orvane::assets {

inline constexpr std::string_view STORE_DIR = "web-assets";
inline constexpr std::string_view VERSIONS_DIR = "versions";
inline constexpr std::string_view STAGING_DIR = "staging";
inline constexpr std::string_view ACTIVE_STATE_FILE = "active.json";
inline constexpr std::string_view NEXT_STATE_FILE = "next.json";
inline constexpr std::string_view CONFIRM_STATE_FILE = "confirm.json";

class AssetStore {
 public:
  using Clock = std::chrono::steady_clock;

  // Opens the store in `<app_data_dir>/web-assets` and reconciles it: the
  // shell-version guard, the rollback of an unconfirmed activation, the
  // activation of a pending bundle and the folder check, then pruning. A
  // rollback or activation that cannot be written is logged and left for a
  // later start: the store then opens with the pack it could still vouch
  // for, and deletes nothing.
  static Result<std::shared_ptr<AssetStore>> open_at(const std::filesystem::path& app_data_dir,
                                                     std::shared_ptr<StoreDisk> disk = system_disk());
  // The same in the application's data folder; "could not resolve app data
  // directory: {}" when the shell knows none.
  static Result<std::shared_ptr<AssetStore>> open(const shell::AppHandle& app);

  AssetStore(const AssetStore&) = delete;
  AssetStore& operator=(const AssetStore&) = delete;

  // The store folder; never changes.
  const std::filesystem::path& root() const { return root_; }
  // Where the store's state files and packs are written.
  StoreDisk& disk() const { return *disk_; }
  std::filesystem::path state_path(std::string_view file_name) const { return root_ / file_name; }

  // A copy of the active record taken under the read lock; none when the
  // embedded files are served or the lock is poisoned.
  std::optional<ActiveAsset> active_snapshot() const;

  // Replaces the active record under the write lock. False (and nothing
  // changed) when the lock is poisoned.
  bool replace_active(std::optional<ActiveAsset> record) {
    return update_active([&record](std::optional<ActiveAsset>& active) noexcept { active = std::move(record); });
  }

  // Runs `mutate` on the active record under the write lock. If it throws,
  // the lock is poisoned and the exception passes on.
  template <typename Mutate>
  bool update_active(Mutate&& mutate) {
    std::unique_lock lock(active_mutex_);
    if (poisoned_.load()) return false;
    try {
      std::forward<Mutate>(mutate)(active_);
    } catch (...) {
      poisoned_.store(true);
      throw;
    }
    return true;
  }

  bool active_lock_poisoned() const { return poisoned_.load(); }

  // The pack folder named by a record's `dir`: `root` joined with the vetted
  // relative path, when it holds a regular file `index.html`.
  std::optional<std::filesystem::path> resolve_version_dir(std::string_view dir) const;

  // Runs `use` with the time at which the last check that answered with a
  // status ended, under its mutex.
  template <typename Use>
  decltype(auto) with_last_check(Use&& use) {
    std::lock_guard lock(last_check_mutex_);
    return std::forward<Use>(use)(last_check_);
  }

  // The update check's flag: taken by compare-and-set, so only one caller
  // wins while it is set.
  bool try_begin_check() {
    bool expected = false;
    return checking_.compare_exchange_strong(expected, true);
  }
  void end_check() { checking_.store(false); }
  bool checking() const { return checking_.load(); }

 private:
  AssetStore(std::filesystem::path root, std::shared_ptr<StoreDisk> disk)
      : root_(std::move(root)), disk_(std::move(disk)) {}

  const std::filesystem::path root_;
  const std::shared_ptr<StoreDisk> disk_;
  mutable std::shared_mutex active_mutex_;
  std::optional<ActiveAsset> active_;
  std::atomic<bool> poisoned_{false};
  std::mutex last_check_mutex_;
  std::optional<Clock::time_point> last_check_;
  std::atomic<bool> checking_{false};
};

// Free forms of the store operations that the other asset modules share.
std::optional<ActiveAsset> read_active_asset(const AssetStore& store);
std::optional<std::filesystem::path> resolve_version_dir(const std::filesystem::path& root, std::string_view dir);

// The staged record of next.json when it is usable: made by this shell
// version and its folder resolves. Changes nothing on disk.
std::optional<ActiveAsset> read_pending_asset(const AssetStore& store);

// Deletes every folder in `versions` that neither the active record, its
// rollback target nor next.json names. Plain files stay; failures are
// ignored. Does nothing while the active lock is poisoned, since the active
// folder could not be told apart then.
void prune_asset_versions(const AssetStore& store);

}  // namespace orvane::assets
