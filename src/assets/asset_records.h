// Records of the asset store's state files. Each owns its texts; copies are
// deep copies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvane::assets {

struct ActiveAsset;

// Rollback target of an activated bundle: one step back only.
struct PreviousAsset {
  std::uint64_t generation = 0;
  std::string label;
  std::string dir;

  static PreviousAsset from_active(const ActiveAsset& active);

  bool operator==(const PreviousAsset&) const = default;
};

// One installed bundle, active (active.json) or staged (next.json).
struct ActiveAsset {
  std::uint64_t generation = 0;
  std::string label;
  // The bundle's folder relative to the store folder, e.g. "versions/12".
  std::string dir;
  std::string shell_version;
  std::optional<PreviousAsset> previous;

  bool operator==(const ActiveAsset&) const = default;
};

// An activated generation that has not yet confirmed its start (confirm.json).
struct ConfirmAsset {
  std::uint64_t generation = 0;

  bool operator==(const ConfirmAsset&) const = default;
};

}  // namespace orvane::assets
