// The answer of every asset command: which pack is served, whether a
// downloaded pack waits, whether an update check runs, and a message for the
// user. Built, written once as JSON and dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "assets/asset_store.h"

namespace orvane::assets {

// Fields in the order of the JSON keys (camelCase of each name).
struct AssetStatus {
  bool available = true;
  std::string shell_version;
  std::uint32_t shell_api = 0;
  std::uint64_t active_generation = 0;
  std::string active_label;
  std::string source;
  std::optional<std::uint64_t> pending_generation;
  std::optional<std::string> pending_label;
  bool update_available = false;
  // True only in the update check's answer to a manifest that asks for a
  // newer shell interface; the builder leaves it false.
  bool full_update_required = false;
  bool checking = false;
  std::string message;

  bool operator==(const AssetStatus&) const = default;
};

// The status of `store` now: the active record, the usable pending record
// and the checking flag. An empty `message` is replaced by the default one
// ("Update ready. Applying automatically.", "You are up to date." or
// "Using the bundled baseline assets."). Never fails, changes nothing; any
// thread.
AssetStatus build_asset_status(const AssetStore& store, std::string message);

// Compact JSON object, keys in field order, an absent value as null.
std::string asset_status_json(const AssetStatus& status);

}  // namespace orvane::assets
