// Tells when a transfer has stalled: fewer than a minimum of bytes arrived in
// the last window. Time is passed in, so the rule can be tested without
// waiting. Not thread-safe; one watch belongs to one transfer.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>

namespace orvane {

class StallWatch {
 public:
  using Clock = std::chrono::steady_clock;

  StallWatch(std::uint64_t min_bytes, Clock::duration window);

  // The transfer begins: no stall is reported before one window has passed.
  void start(Clock::time_point now);
  void add(std::uint64_t bytes, Clock::time_point now);
  // True when fewer than the minimum arrived in the window that ends now.
  // Counts are kept per slot of 1/16 window, and a slot counts as long as any
  // of it lies in the window, so a stall is never reported early and at most
  // one slot late.
  bool stalled(Clock::time_point now);

 private:
  struct Slot {
    std::int64_t index;
    std::uint64_t bytes;
  };
  std::int64_t slot_of(Clock::time_point now) const;

  std::uint64_t min_bytes_;
  Clock::duration window_;
  Clock::duration slot_length_;
  Clock::time_point start_{};
  std::deque<Slot> slots_;  // oldest first, at most one window and a slot
};

}  // namespace orvane
