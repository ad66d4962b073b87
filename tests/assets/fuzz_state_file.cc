// libFuzzer target: any bytes as a state file. A record that is read must
// come out of the writer and back in unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "assets/asset_record_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvane::assets;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto record = decode_active_asset(text); record.ok()) {
    auto written = encode_active_asset(*record);
    if (!written.ok()) std::abort();
    auto again = decode_active_asset(*written);
    if (!again.ok() || !(*again == *record)) std::abort();
  }
  if (auto confirm = decode_confirm_asset(text); confirm.ok()) {
    auto written = encode_confirm_asset(*confirm);
    if (!written.ok() || !decode_confirm_asset(*written).ok()) std::abort();
  }
  return 0;
}
