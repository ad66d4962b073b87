// The asset update check: asks the product web host for a newer front-end
// bundle and, when one is offered, downloads, verifies and unpacks it and
// records it as pending in next.json. It never activates anything.
//
// Blocking: run it on a pool thread, never on the UI thread. Only one check
// runs at a time (the store's `checking` flag); a second caller gets the busy
// status at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "assets/asset_status.h"
#include "assets/asset_store.h"
#include "assets/http_client.h"
#include "common/result.h"

namespace orvane::assets {

inline constexpr std::chrono::seconds CHECK_INTERVAL{300};
inline constexpr std::uint64_t MANIFEST_LIMIT = 262'144;
inline constexpr std::uint64_t SIGNATURE_LIMIT = 4'096;
inline constexpr std::uint64_t BUNDLE_LIMIT = 67'108'864;

// Where the check looks and whom it trusts.
struct UpdateSource {
  // "https://" and the host (and port), without a trailing slash.
  std::string host_url;
  // The asset store's Ed25519 public key as 64 hexadecimal characters.
  std::string public_key_hex;
  std::shared_ptr<HttpClient> client;

  std::string manifest_url() const { return host_url + "/app-assets/manifest.json"; }
  std::string signature_url() const { return manifest_url() + ".sig"; }
  // A manifest's bundle URL must begin with this, byte for byte.
  std::string trusted_bundle_prefix() const { return host_url + "/app-assets/"; }
};

// The product web host and key (update_source_config.h, or their test-build
// replacements) with the libcurl client and the system's certificate store.
UpdateSource product_update_source();

// The whole check. Answers with a status for busy, staged, rate-limited,
// up-to-date, newer-shell-required and downloaded; every other ending is an
// error text. Every status answer (busy excepted) restarts the
// CHECK_INTERVAL window; an error leaves it as it was.
Result<AssetStatus> check_for_asset_update(AssetStore& store, bool force, const UpdateSource& source);

// The dispatcher's entry point on the blocking pool: the check against the
// product web host.
inline Result<AssetStatus> run_asset_check(AssetStore& store, bool force) {
  return check_for_asset_update(store, force, product_update_source());
}

}  // namespace orvane::assets
