/*
 * Builds the status that every asset command answers with and writes it as JSON.
 * build_asset_status combines the active snapshot, the usable pending record from next.json and
 * the store's checking flag, and picks a default message when the caller gave none.
 * asset_status_json writes each field under a fixed key in field order, with absent optionals as
 * null.
 */
#include "assets/asset_status.h"

#include <utility>

#include "assets/shell_version.h"
#include "json/writer.h"

namespace orvane::assets {

AssetStatus build_asset_status(const AssetStore& store, std::string message) {
  // The two reads are separate, so a change between them can show an active and a pending record
  // from different moments.
  const std::optional<ActiveAsset> active = read_active_asset(store);
  const std::optional<ActiveAsset> pending = read_pending_asset(store);

  AssetStatus status;
  status.available = true;
  status.shell_version = std::string(SHELL_VERSION);
  status.shell_api = SHELL_API;
  // Without an active record the status reports generation 0, the baseline label and the source
  // "baseline".
  status.active_generation = active ? active->generation : 0;
  status.active_label = active ? active->label : "Bundled baseline";
  status.source = active ? "downloaded" : "baseline";
  if (pending) {
    status.pending_generation = pending->generation;
    status.pending_label = pending->label;
  }
  status.update_available = pending.has_value();
  status.full_update_required = false;
  status.checking = store.checking();
  // A caller's message wins. Otherwise a pending record comes before an active one, so with both
  // present the message is "Update ready. Applying automatically.".
  if (!message.empty()) {
    status.message = std::move(message);
  } else if (pending) {
    status.message = "Update ready. Applying automatically.";
  } else if (active) {
    status.message = "You are up to date.";
  } else {
    status.message = "Using the bundled baseline assets.";
  }
  return status;
}

std::string asset_status_json(const AssetStatus& status) {
  json::OrderedJson object = json::OrderedJson::object();
  object["available"] = status.available;
  object["shellVersion"] = status.shell_version;
  object["shellApi"] = status.shell_api;
  object["activeGeneration"] = status.active_generation;
  object["activeLabel"] = status.active_label;
  object["source"] = status.source;
  // An empty optional is written as null, not left out, so every key is always present.
  object["pendingGeneration"] =
      status.pending_generation ? json::OrderedJson(*status.pending_generation) : json::OrderedJson(nullptr);
  object["pendingLabel"] = status.pending_label ? json::OrderedJson(*status.pending_label) : json::OrderedJson(nullptr);
  object["updateAvailable"] = status.update_available;
  object["fullUpdateRequired"] = status.full_update_required;
  object["checking"] = status.checking;
  object["message"] = status.message;
  if (Result<std::string> text = json::to_compact_text(object)) return std::move(text.value());
  // Only a text that is not UTF-8 gets here; labels come from state files,
  // whose reader refuses such text, so this is a safety net.
  return object.dump(-1, ' ', false, json::OrderedJson::error_handler_t::replace);
}

}  // namespace orvane::assets
