// The updater component's settings, read from the `updater` entry of the
// application context's plugin settings. Only `endpoints` and `pubkey` are
// read; other keys are ignored and every other setting keeps its default.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "updater/public_key.h"

namespace orvane::updater {

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // release-feed URLs, tried in order
  std::string pubkey;                  // as configured: base64 of a minisign public-key file
  MinisignPublicKey public_key;        // `pubkey` decoded
};

// `plugins` is the whole plugin-settings object, e.g. AppContext::plugins.
Result<UpdaterSettings> read_updater_settings(const nlohmann::json& plugins);

}  // namespace orvane::updater
