// libFuzzer target for the updater's text parsers: versions and public keys.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "updater/public_key.h"
#include "updater/semver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto version = orvane::updater::parse_semver(text); version.ok()) {
    // A parsed version writes back to the same text.
    if (orvane::updater::format_semver(*version) != text) std::abort();
  }
  (void)orvane::updater::parse_public_key_file(text);
  (void)orvane::updater::decode_public_key(text);
  return 0;
}
