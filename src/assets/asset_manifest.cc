/*
 * Parses the asset manifest JSON into AssetManifest with the shared struct reader. Five fields are
 * required and size is optional, so a manifest without it keeps size 0. A missing required field
 * fails with the reader's position text.
 */
#include "assets/asset_manifest.h"

#include <array>

#include "json/struct_reader.h"

namespace orvane::assets {

Result<AssetManifest> read_asset_manifest(std::string_view bytes) {
  return json::read_document<AssetManifest>(bytes, [](json::Decoder& decoder) -> Result<AssetManifest> {
    AssetManifest manifest;
    using json::into;
    const std::array<json::FieldReader, 6> fields{{
        {"assetGeneration", true, into(manifest.asset_generation)},
        {"label", true, into(manifest.label)},
        {"shellApi", true, into(manifest.shell_api)},
        {"url", true, into(manifest.url)},
        {"sha256", true, into(manifest.sha256)},
        {"size", false, into(manifest.size)},
    }};
    if (Status read = json::read_struct(decoder, "AssetManifest", fields); !read) return Error{read.error()};
    return manifest;
  });
}

Result<AssetManifest> read_asset_manifest(std::span<const std::uint8_t> bytes) {
  // The bytes are viewed as characters without copying, so the span must outlive the call.
  return read_asset_manifest(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace orvane::assets
