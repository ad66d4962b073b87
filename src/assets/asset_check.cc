/*
 * Runs the front-end asset update check and supplies the product update source.
 * check_for_asset_update takes the store's busy flag and runs run_check inside a try block, so a
 * thrown exception still releases the flag. It stamps last_check only on success. run_check goes
 * in a fixed order: staged pack, rate limit, signed manifest, shell API, trusted prefix,
 * generation, verified download, unpacking, next.json. Each failure returns an error text at once.
 */
#include "assets/asset_check.h"

#include <exception>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "assets/asset_manifest.h"
#include "assets/asset_trust.h"
#include "assets/bundle_install.h"
#include "assets/fetch_bytes.h"
#include "assets/shell_version.h"
#include "assets/state_file.h"
#include "assets/update_source_config.h"
#include "common/log.h"

namespace orvane::assets {
namespace {

// Renders an optional generation for the log, e.g. 7 as "Some(7)" and no value as "None".
std::string optional_number(const std::optional<std::uint64_t>& value) {
  return value ? "Some(" + std::to_string(*value) + ")" : "None";
}

// Steps after the busy flag is taken, up to the answer.
Result<AssetStatus> run_check(AssetStore& store, bool force, const UpdateSource& source) {
  // A pack already staged in next.json ends the check before any network access, even when force
  // is set.
  if (auto pending = read_pending_asset(store))
    return build_asset_status(store, pending->label + " is staged and will apply on the next launch.");

  if (!force) {
    // The "Checked recently." status is made under the mutex; its builder
    // takes the active lock after it, the one order both are ever taken in.
    auto recent = store.with_last_check([&](const std::optional<AssetStore::Clock::time_point>& last) {
      std::optional<AssetStatus> answer;
      // Whole seconds are compared: a success 299.9 s ago truncates to 299, which is still inside
      // the 300-second interval.
      if (last && std::chrono::duration_cast<std::chrono::seconds>(AssetStore::Clock::now() - *last) < CHECK_INTERVAL)
        answer = build_asset_status(store, "Checked recently.");
      return answer;
    });
    if (recent) return std::move(*recent);
  }

  auto manifest_bytes = fetch_bytes_limited(*source.client, source.manifest_url(), MANIFEST_LIMIT, TransferSize::small);
  if (!manifest_bytes) return make_error(manifest_bytes.error());
  auto signature = fetch_bytes_limited(*source.client, source.signature_url(), SIGNATURE_LIMIT, TransferSize::small);
  if (!signature) return make_error(signature.error());
  // The signature covers the raw manifest bytes, so it is verified before they are parsed.
  if (auto verified = verify_manifest_signature(source.public_key_hex, *manifest_bytes, *signature); !verified)
    return make_error(verified.error());

  auto manifest = read_asset_manifest(std::span<const std::uint8_t>(*manifest_bytes));
  if (!manifest) return make_error("invalid asset manifest: " + manifest.error());
  ORVANE_INFO(LOG_TARGET, "asset manifest generation={} label={} shell_api={}", manifest->asset_generation,
              manifest->label, manifest->shell_api);

  // A manifest that needs a newer shell gets a status flagged full_update_required, and nothing is
  // downloaded.
  if (manifest->shell_api > SHELL_API) {
    AssetStatus status = build_asset_status(store, "A newer Orvane app version is required.");
    status.full_update_required = true;
    return status;
  }
  const std::string prefix = source.trusted_bundle_prefix();
  if (!std::string_view(manifest->url).starts_with(prefix))
    return make_error("asset bundle URL is outside the trusted path");

  const std::optional<ActiveAsset> active = read_active_asset(store);
  // An equal generation also counts as up to date, so republishing a generation downloads nothing.
  if (active && active->generation >= manifest->asset_generation)
    return build_asset_status(store, "You are up to date.");

  auto bundle = fetch_bytes_limited(*source.client, manifest->url, BUNDLE_LIMIT, TransferSize::large);
  if (!bundle) return make_error(bundle.error());
  // A size of 0 means the manifest gave none, and then only the digest is checked.
  if (manifest->size != 0 && manifest->size != bundle->size())
    return make_error("asset bundle size does not match the manifest");
  if (!digest_matches(*bundle, manifest->sha256))
    return make_error("asset bundle checksum does not match the manifest");

  auto dir = install_asset_bundle(store, manifest->asset_generation, *bundle);
  if (!dir) return make_error(dir.error());

  ActiveAsset pending{manifest->asset_generation, manifest->label, std::move(*dir), std::string(SHELL_VERSION),
                      std::nullopt};
  // The new record keeps the currently active pack as its rollback target.
  if (active) pending.previous = PreviousAsset::from_active(*active);
  // next.json is written before the answer is built, so the answer already
  // shows the new bundle as pending.
  if (auto written = write_asset_state(store.state_path(NEXT_STATE_FILE), pending, store.disk()); !written) {
    // No record names the new folder; on a full disk it goes now, not at
    // the next start.
    prune_asset_versions(store);
    return make_error(written.error());
  }
  return build_asset_status(store, manifest->label + " downloaded. Applying automatically.");
}

}  // namespace

ProductSourceOverride& product_source_override() {
  // A function-local static, created on first use and shared by every caller; empty fields fall
  // back to the product constants.
  static ProductSourceOverride replaced;
  return replaced;
}

UpdateSource product_update_source() {
  const ProductSourceOverride& replaced = product_source_override();
  return UpdateSource{replaced.host_url.value_or(std::string(PRODUCT_HOST_URL)),
                      replaced.public_key_hex.value_or(std::string(ASSET_PUBLIC_KEY)), make_curl_http_client()};
}

Result<AssetStatus> check_for_asset_update(AssetStore& store, bool force, const UpdateSource& source) {
  ORVANE_INFO(LOG_TARGET, "asset check requested (force={})", force);
  // The busy answer leaves last_check untouched.
  if (!store.try_begin_check()) return build_asset_status(store, "An update check is already running.");

  // A fault (not an error text) must still release the flag, or every later
  // check would answer busy; it ends as an error and leaves last_check.
  Result<AssetStatus> result = make_error("asset check task failed: unknown failure");
  try {
    result = run_check(store, force, source);
  } catch (const std::exception& fault) {
    result = make_error(std::string("asset check task failed: ") + fault.what());
  } catch (...) {
  }
  store.end_check();

  if (!result) {
    ORVANE_WARN(LOG_TARGET, "asset check failed: {}", result.error());
    return result;
  }
  ORVANE_INFO(LOG_TARGET, "asset check result: active={} pending={} message={}", result->active_generation,
              optional_number(result->pending_generation), result->message);
  // Only a successful status restarts the rate-limit window.
  store.with_last_check([](std::optional<AssetStore::Clock::time_point>& last) { last = AssetStore::Clock::now(); });
  return result;
}

}  // namespace orvane::assets
