// Set-up and inspection of a store folder for the store's tests.
#pragma once

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "assets/asset_records.h"
#include "assets/state_file.h"
#include "support/asset_files.h"

namespace orvane::assets::test {

inline ActiveAsset record(std::uint64_t generation, std::optional<std::uint64_t> previous = std::nullopt,
                          std::string shell_version = "1.0.4") {
  const std::string n = std::to_string(generation);
  ActiveAsset made{generation, "Build " + n, "versions/" + n, std::move(shell_version), std::nullopt};
  if (previous) {
    const std::string p = std::to_string(*previous);
    made.previous = PreviousAsset{*previous, "Build " + p, "versions/" + p};
  }
  return made;
}

struct StoreFiles {
  std::filesystem::path root;

  std::filesystem::path file(const std::string& name) const { return root / name; }
  void pack(std::uint64_t generation) const { testing::make_pack(root, "versions/" + std::to_string(generation)); }
  void write(const std::string& name, const ActiveAsset& made) const {
    if (!write_asset_state(file(name), made).ok()) throw std::runtime_error("state write failed");
  }
  void confirm(std::uint64_t generation) const {
    if (!write_confirm_state(file("confirm.json"), ConfirmAsset{generation}).ok()) {
      throw std::runtime_error("state write failed");
    }
  }
  void raw(const std::string& name, const std::string& text) const { testing::write_text_file(file(name), text); }
  std::optional<std::string> text(const std::string& name) const { return testing::read_text_file(file(name)); }

  // Names in `versions`, sorted.
  std::vector<std::string> versions() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root / "versions")) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

}  // namespace orvane::assets::test
