// An updater component aimed at a loopback HTTPS server's feed, trusting a
// test key, whose hand-over records the package it would open and the exit
// instead of starting a handler and ending this one.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/https_test_server.h"
#include "support/minisign_signer.h"
#include "updater/semver.h"
#include "updater/updater.h"

namespace orvane::lib::test {

// The one feed path shared by the updater's endpoint and the route that serve_release sets, so
// both always point at the same URL on the server.
inline const std::string kFeedPath = "/app-releases/latest.json";

// Filled in by the hand-over callbacks and read by the tests through a shared_ptr. Both fields
// stay empty until the updater reaches that step, and each write happens under `mutex`.
struct HandOverRecord {
  std::mutex mutex;
  std::optional<std::string> opened;  // the package's path
  std::optional<int> exit_status;
};

// Builds an updater whose only endpoint is the server's feed, whose key comes from the test key's
// base64 text, and whose current version is 1.0.4, so the 1.2.0 that serve_release offers counts
// as newer. Its HTTP client trusts the server's CA file.
inline std::shared_ptr<const updater::Updater> loopback_updater(const orvane::testing::HttpsTestServer& server,
                                                                const orvane::testing::MinisignTestKey& key,
                                                                const std::filesystem::path& data_dir,
                                                                const std::shared_ptr<HandOverRecord>& record) {
  updater::UpdaterSettings settings;
  settings.endpoints = {server.base_url() + kFeedPath};
  settings.pubkey = orvane::testing::minisign_pubkey_base64(key);
  settings.public_key = *updater::decode_public_key(settings.pubkey);
  updater::HandOver hand_over;
  hand_over.data_dir = data_dir;
  // Recording the path and returning success lets the updater go on to call `exit`.
  hand_over.open = [record](const std::filesystem::path& package, std::string_view) -> Status {
    std::lock_guard lock(record->mutex);
    record->opened = package.string();
    return {};
  };
  // Stores the status instead of ending the process, so a test can check it afterwards.
  hand_over.exit = [record](int status) {
    std::lock_guard lock(record->mutex);
    record->exit_status = status;
  };
  return std::make_shared<const updater::Updater>(settings, *updater::parse_semver("1.0.4"),
                                                  updater::make_curl_release_http({server.ca_file().string()}),
                                                  hand_over);
}

// Serves a feed offering 1.2.0 at /orvane.deb for this platform, signed over `signed_bytes`.
inline void serve_release(orvane::testing::HttpsTestServer& server, const orvane::testing::MinisignTestKey& key,
                          const std::string& installer, const std::string& signed_bytes, int installer_status = 200) {
  // The signature covers `signed_bytes`, not necessarily `installer`. Passing different bytes
  // makes the package fail verification once it has downloaded.
  const std::string signature =
      orvane::testing::minisign_signature_base64(key, orvane::testing::bytes_of(signed_bytes));
  // The platform entry is keyed by the second of target_keys(), and its URL points back at this
  // same server.
  server.set_route(kFeedPath,
                   orvane::testing::HttpsRoute(200, R"({"version":"1.2.0","platforms":{")" + updater::target_keys()[1] +
                                                        R"(":{"url":")" + server.base_url() +
                                                        R"(/orvane.deb","signature":")" + signature + R"("}}})"));
  // The feed itself always answers 200, so `installer_status` (for example 404) fails only the
  // package download.
  server.set_route("/orvane.deb", orvane::testing::HttpsRoute(installer_status, installer));
}

}  // namespace orvane::lib::test
