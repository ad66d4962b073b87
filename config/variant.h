// Values that differ between the product build (orvane_config) and the test
// build (orvane_config_test, compiled with ORVANE_TEST_BUILD). Everything else
// in the configuration is the same in both.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

// Host names as macros so that the policy text below stays one literal.
#define ORVANE_PRODUCT_HOST "orvane.cloud"
#define ORVANE_FONT_STYLESHEET_HOST "fonts.googleapis.com"
#define ORVANE_FONT_FILE_HOST "fonts.gstatic.com"

// Minisign public key of the release feed, base64 of the whole key file.
#define ORVANE_PRODUCT_UPDATER_PUBKEY                                                      \
  "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRUY0MDJCMkZGOUZDQUNDMwpSV1REclB6N" \
  "Ux5dEE3L2FRK2pvVG4zaUFIRW1iZGZiZXNqTXJUZ2N1R0N1b21PWXNCZlZXQUE5Ygo="

namespace orvane::config {

#if defined(ORVANE_TEST_BUILD)

// ---- Test build -------------------------------------------------------------
// The product values, except that the tests may aim the updater at their own
// feed and key through two variables that only this build reads.
inline constexpr bool AUTOMATION_ALLOWED = true;
inline constexpr std::string_view UPDATER_ENDPOINT = "https://" ORVANE_PRODUCT_HOST "/app-releases/latest.json";
inline constexpr std::string_view UPDATER_PUBKEY = ORVANE_PRODUCT_UPDATER_PUBKEY;
inline constexpr const char* UPDATER_ENDPOINT_VARIABLE = "ORVANE_TEST_UPDATER_ENDPOINT";
inline constexpr const char* UPDATER_PUBKEY_VARIABLE = "ORVANE_TEST_UPDATER_PUBKEY";

inline std::string test_value(const char* variable, std::string_view value) {
  const char* given = std::getenv(variable);
  return given != nullptr && *given != '\0' ? std::string(given) : std::string(value);
}
inline std::string updater_endpoint() { return test_value(UPDATER_ENDPOINT_VARIABLE, UPDATER_ENDPOINT); }
inline std::string updater_pubkey() { return test_value(UPDATER_PUBKEY_VARIABLE, UPDATER_PUBKEY); }

#else

// ---- Product build ----------------------------------------------------------
inline constexpr bool AUTOMATION_ALLOWED = false;
inline constexpr std::string_view UPDATER_ENDPOINT = "https://" ORVANE_PRODUCT_HOST "/app-releases/latest.json";
inline constexpr std::string_view UPDATER_PUBKEY = ORVANE_PRODUCT_UPDATER_PUBKEY;
inline std::string updater_endpoint() { return std::string(UPDATER_ENDPOINT); }
inline std::string updater_pubkey() { return std::string(UPDATER_PUBKEY); }

#endif

}  // namespace orvane::config
