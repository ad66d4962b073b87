// The growth of this process's peak resident memory over a stretch of a test,
// for checks that hostile input does not make memory grow with it.
#pragma once

#include <cstdint>

namespace orvane::testing {

class PeakMemory {
 public:
  // Starts the stretch, resetting the process's peak to its current size
  // where the system allows it (else the peak so far is the start).
  PeakMemory();

  // Bytes by which the peak has grown since the start.
  std::uint64_t growth() const;

 private:
  std::uint64_t start_;
};

}  // namespace orvane::testing
