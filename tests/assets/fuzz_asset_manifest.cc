// libFuzzer target: any bytes as a manifest body, as its signature and as the
// digest text a manifest names. Every refusal of the reader must carry the
// position where reading stopped; a manifest that is read must come back
// unchanged from its own JSON; no forged signature may verify; a digest text
// matches exactly when, trimmed, it is the bundle's digest in any case.
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "assets/asset_manifest.h"
#include "assets/asset_trust.h"

namespace {

using namespace orvane::assets;

std::string json_of(const AssetManifest& manifest) {
  nlohmann::ordered_json value = {{"assetGeneration", manifest.asset_generation},
                                  {"label", manifest.label},
                                  {"shellApi", manifest.shell_api},
                                  {"url", manifest.url},
                                  {"sha256", manifest.sha256},
                                  {"size", manifest.size}};
  return value.dump();
}

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
  return text;
}

const std::string& public_key_hex() {
  static const std::string hex = [] {
    if (sodium_init() < 0) std::abort();
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key;
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret;
    crypto_sign_keypair(key.data(), secret.data());
    std::string text(key.size() * 2 + 1, '\0');
    sodium_bin2hex(text.data(), text.size(), key.data(), key.size());
    text.pop_back();
    return text;
  }();
  return hex;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::span<const std::uint8_t> bytes(data, size);

  auto manifest = read_asset_manifest(text);
  if (!manifest.ok()) {
    if (manifest.error().find(" at line ") == std::string::npos) std::abort();
  } else {
    auto again = read_asset_manifest(json_of(*manifest));
    if (!again.ok() || !(*again == *manifest)) std::abort();
    // The named digest is compared with the bundle's (here: the body itself).
    (void)digest_matches(bytes, manifest->sha256);
  }

  // The input as the text a manifest's `sha256` holds.
  const std::string digest = sha256_hex(bytes);
  if (digest.size() != 64) std::abort();
  if (digest_matches(bytes, text) && upper(std::string(text)).find(upper(digest)) == std::string::npos) std::abort();
  if (!digest_matches(bytes, " \t" + upper(digest) + "\u3000\n")) std::abort();
  if (digest_matches(bytes, digest.substr(1))) std::abort();

  // The first 64 bytes as a signature over the rest: nothing forged verifies.
  if (size >= SIGNATURE_LENGTH) {
    if (verify_manifest_signature(public_key_hex(), bytes.subspan(SIGNATURE_LENGTH), bytes.first(SIGNATURE_LENGTH))
            .ok())
      std::abort();
  }
  return 0;
}
