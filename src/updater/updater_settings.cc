/*
 * Validates and decodes the `updater` entry of the plugin-settings JSON into UpdaterSettings. It
 * stops at the first problem, with a message that starts "invalid updater settings: ". `endpoints`
 * must be a non-empty array of strings, and each must pass check_absolute_url. `pubkey` must be a
 * string that decode_public_key accepts; both the raw text and the decoded key are kept.
 */
#include "updater/updater_settings.h"

#include "updater/absolute_url.h"

namespace orvane::updater {

Result<UpdaterSettings> read_updater_settings(const nlohmann::json& plugins) {
  if (!plugins.is_object() || !plugins.contains("updater")) {
    return make_error("invalid updater settings: the `updater` entry is missing");
  }
  const nlohmann::json& entry = plugins.at("updater");
  if (!entry.is_object()) return make_error("invalid updater settings: `updater` is not an object");

  UpdaterSettings settings;
  auto endpoints = entry.find("endpoints");
  if (endpoints == entry.end() || !endpoints->is_array() || endpoints->empty()) {
    return make_error("invalid updater settings: `endpoints` must be a non-empty list of URLs");
  }
  for (const auto& endpoint : *endpoints) {
    if (!endpoint.is_string()) {
      return make_error("invalid updater settings: every entry of `endpoints` must be a text");
    }
    const auto& url = endpoint.get_ref<const std::string&>();
    if (auto checked = check_absolute_url(url); !checked) {
      return make_error("invalid updater settings: " + checked.error());
    }
    // Endpoints keep their configured order, and duplicates are kept too; `check` tries them in
    // this order.
    settings.endpoints.push_back(url);
  }

  auto pubkey = entry.find("pubkey");
  if (pubkey == entry.end() || !pubkey->is_string()) {
    return make_error("invalid updater settings: `pubkey` must be a text");
  }
  settings.pubkey = pubkey->get<std::string>();
  auto key = decode_public_key(settings.pubkey);
  if (!key) return make_error("invalid updater settings: " + key.error());
  settings.public_key = std::move(*key);
  return settings;
}

}  // namespace orvane::updater
