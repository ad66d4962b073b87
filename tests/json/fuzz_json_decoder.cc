// libFuzzer target: any bytes through the strict reader. Reading must end in
// a value or an error with a position, never in a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "json/decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  orvane::json::Decoder decoder(text);
  if (decoder.skip_value().ok()) (void)decoder.finish();
  orvane::json::Decoder typed(text);
  (void)typed.read_u64();
  return 0;
}
