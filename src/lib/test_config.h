// The test configuration of the test build (`orvane-test` only; the product
// never reads it): a JSON object in the file that ORVANE_TEST_CONFIG names,
// pointing the program at peers started by tests. Every key may be absent;
// any other key is refused.
//
//   productHost     host and optional port, e.g. "127.0.0.1:8443": replaces
//                   the product web host's name in the asset endpoints, the
//                   trusted bundle prefix and the release feed URL
//   assetPublicKey  64 hexadecimal characters: the manifest key
//   updaterPubkey   base64 of a minisign public-key file: the updater's key
//   caFile          absolute path of PEM certificates trusted for every
//                   HTTPS request, beside the system's store
//
// Read on the main thread at start-up, before the context is built; a file
// that cannot be read or breaks these rules stops the program (exit 101).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "shell/app_context.h"

namespace orvane::lib {

inline constexpr const char* TEST_CONFIG_VARIABLE = "ORVANE_TEST_CONFIG";
inline constexpr std::string_view TEST_CONFIG_FAILURE = "invalid test configuration: ";

struct TestConfig {
  std::optional<std::string> product_host;
  std::optional<std::string> asset_public_key;
  std::optional<std::string> updater_pubkey;
  std::optional<std::string> ca_file;
};

// The file's text, checked; an error is the reason it is refused.
Result<TestConfig> parse_test_config(std::string_view text);
Result<TestConfig> load_test_config(const std::filesystem::path& file);

// None when the variable is unset or empty, else the file it names.
Result<std::optional<TestConfig>> test_config_from_environment();

// Process-wide: the asset check's host and key, and the extra trusted CA
// file of every HTTPS request. Call before any thread that makes requests.
void install_test_config(const TestConfig& config);

// The updater's release feed URL and key in the built context.
void apply_test_config(const TestConfig& config, shell::AppContext& context);

// `url` with its host (and port) replaced by `authority`.
std::string with_authority(std::string_view url, std::string_view authority);

}  // namespace orvane::lib
