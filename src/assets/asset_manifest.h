// The signed description of a published front-end bundle. The update check
// reads it only after its signature has been verified over the raw bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace orvane::assets {

struct AssetManifest {
  std::uint64_t asset_generation = 0;
  std::string label;
  std::uint32_t shell_api = 0;
  std::string url;
  std::string sha256;
  // 0 when the manifest does not state the bundle's length.
  std::uint64_t size = 0;

  bool operator==(const AssetManifest&) const = default;
};

// Reads the manifest body. The error is the reader's description followed by
// " at line {} column {}", e.g. "missing field `label` at line 1 column 30".
// Neither `url` nor `sha256` is checked here.
Result<AssetManifest> read_asset_manifest(std::string_view bytes);
Result<AssetManifest> read_asset_manifest(std::span<const std::uint8_t> bytes);

}  // namespace orvane::assets
