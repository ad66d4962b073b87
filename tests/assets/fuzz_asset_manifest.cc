// libFuzzer target: any bytes as a manifest body. Every refusal must carry
// the position where reading stopped.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "assets/asset_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto manifest = orvane::assets::read_asset_manifest(text);
  if (!manifest.ok() && manifest.error().find(" at line ") == std::string::npos) std::abort();
  return 0;
}
