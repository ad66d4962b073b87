// Values that differ between the product build (orvane_config) and the test
// build (orvane_config_test, compiled with ORVANE_TEST_BUILD). Everything else
// in the configuration is the same in both.
#pragma once

#include <string_view>

// Host names as macros so that the policy text below stays one literal.
#define ORVANE_PRODUCT_HOST "orvane.cloud"
#define ORVANE_FONT_STYLESHEET_HOST "fonts.googleapis.com"
#define ORVANE_FONT_FILE_HOST "fonts.gstatic.com"

// Minisign public key of the release feed, base64 of the whole key file.
#define ORVANE_PRODUCT_UPDATER_PUBKEY                                                     \
  "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRUY0MDJCMkZGOUZDQUNDMwpSV1REclB6N" \
  "Ux5dEE3L2FRK2pvVG4zaUFIRW1iZGZiZXNqTXJUZ2N1R0N1b21PWXNCZlZXQUE5Ygo="

namespace orvane::config {

inline constexpr std::string_view UPDATER_ENDPOINT = "https://" ORVANE_PRODUCT_HOST "/app-releases/latest.json";
inline constexpr std::string_view UPDATER_PUBKEY = ORVANE_PRODUCT_UPDATER_PUBKEY;

// Only the test build lets a WebDriver session drive its windows. Its peers
// and keys come from the test configuration that it reads at start-up.
#if defined(ORVANE_TEST_BUILD)
inline constexpr bool AUTOMATION_ALLOWED = true;
#else
inline constexpr bool AUTOMATION_ALLOWED = false;
#endif

}  // namespace orvane::config
