// libFuzzer target: any bytes as a bundle whose stored entry names are read.
// The names must come from inside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "assets/zip_raw_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto names = orvane::assets::zip_raw_entry_names(std::span<const std::uint8_t>(data, size));
  if (!names) return 0;
  std::size_t total = 0;
  for (const auto& name : *names) total += name.size();
  if (total > size) std::abort();
  return 0;
}
