// Compiled-in values of the asset update check: the product web host and the
// asset store's own Ed25519 public key (not the updater component's key).
// The test build may replace them from its test configuration; the unit
// tests build their own UpdateSource instead.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane::assets {

// Scheme and host of the product web host, without a trailing slash.
inline constexpr std::string_view PRODUCT_HOST_URL = "https://orvane.cloud";

// 64 hexadecimal characters: the 32-byte Ed25519 public key that signs
// /app-assets/manifest.json. Only the public half lives in the repository.
inline constexpr std::string_view ASSET_PUBLIC_KEY = "54d0b20ec243cfdf3884d2af944c25a31c5968c3398240df950957986667467d";

// Replacements of the two values above, in their forms. Set by the test
// build at start-up, before any check can run; never changed afterwards.
struct ProductSourceOverride {
  std::optional<std::string> host_url;
  std::optional<std::string> public_key_hex;
};
ProductSourceOverride& product_source_override();

}  // namespace orvane::assets
