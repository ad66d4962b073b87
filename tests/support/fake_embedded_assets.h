// A copyable embedded-file table over a few in-memory entries, stored as-is
// (no compression), with no script hashes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/embedded_assets.h"

namespace orvane::testing {

// Serves assets from a map of exact path keys to contents; a lookup does not normalise the path.
class FakeEmbeddedAssets : public shell::EmbeddedAssets {
 public:
  FakeEmbeddedAssets() = default;
  explicit FakeEmbeddedAssets(std::map<std::string, std::string> files) : files_(std::move(files)) {}

  // The fake needs no setup.
  void prepare_assets(shell::AppHandle&) const override {}

  std::optional<std::vector<std::uint8_t>> find_asset(std::string_view path) const override {
    auto it = files_.find(std::string(path));
    if (it == files_.end()) return std::nullopt;
    // Copies the stored bytes out; an unknown path gives nullopt.
    return std::vector<std::uint8_t>(it->second.begin(), it->second.end());
  }

  // The entries come out in the map's sorted path order.
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> list_assets() const override {
    std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> entries;
    for (const auto& [path, bytes] : files_) {
      // The views point into files_, so they stay valid only while this object lives and is
      // unchanged.
      entries.emplace_back(path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }
    return entries;
  }

  // Reports no script hashes for any path.
  std::vector<std::string_view> script_hashes_for(std::string_view) const override { return {}; }

 private:
  std::map<std::string, std::string> files_;
};

}  // namespace orvane::testing
