#include "support/peak_memory.h"

#include <fstream>
#include <string>

namespace orvane::testing {
namespace {

// VmHWM of /proc/self/status in bytes; 0 when it cannot be read.
std::uint64_t peak_resident_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

}  // namespace

PeakMemory::PeakMemory() {
  // "5" resets the peak to the current resident size (Linux 4.0 and later).
  std::ofstream("/proc/self/clear_refs") << "5";
  start_ = peak_resident_bytes();
}

std::uint64_t PeakMemory::growth() const {
  const std::uint64_t peak = peak_resident_bytes();
  return peak > start_ ? peak - start_ : 0;
}

}  // namespace orvane::testing
