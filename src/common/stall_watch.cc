/*
 * Counts received bytes in slots of one sixteenth of the window, numbered from the time passed to
 * start(). add() merges into the newest slot or appends one, then drops slots too old for any
 * later window. stalled() drops slots that end before the window ending now and compares the
 * rest's sum with the minimum. add() expects non-decreasing times, since it only ever merges into
 * or appends after the newest slot.
 */
#include "common/stall_watch.h"

#include <algorithm>

namespace orvane {

StallWatch::StallWatch(std::uint64_t min_bytes, Clock::duration window)
    : min_bytes_(min_bytes),
      window_(window),
      slot_length_(std::max<Clock::duration>(window / 16, Clock::duration(1))) {}

void StallWatch::start(Clock::time_point now) {
  start_ = now;
  slots_.clear();
}

std::int64_t StallWatch::slot_of(Clock::time_point now) const {
  // Times before start() fall into slot 0 instead of a negative slot.
  return now < start_ ? 0 : static_cast<std::int64_t>((now - start_) / slot_length_);
}

void StallWatch::add(std::uint64_t bytes, Clock::time_point now) {
  const std::int64_t index = slot_of(now);
  if (!slots_.empty() && slots_.back().index == index) {
    slots_.back().bytes += bytes;
  } else {
    slots_.push_back({index, bytes});
  }
  // Older slots can no longer reach any window that ends from now on.
  const std::int64_t oldest = index - static_cast<std::int64_t>(window_ / slot_length_) - 1;
  while (!slots_.empty() && slots_.front().index < oldest) slots_.pop_front();
}

bool StallWatch::stalled(Clock::time_point now) {
  // Within the first window no stall is reported, however few bytes arrived.
  if (now - start_ < window_) return false;
  // The first slot that reaches into (now - window, now].
  const auto first = static_cast<std::int64_t>((now - start_ - window_) / slot_length_);
  while (!slots_.empty() && slots_.front().index < first) slots_.pop_front();
  std::uint64_t bytes = 0;
  for (const Slot& slot : slots_) bytes += slot.bytes;
  return bytes < min_bytes_;
}

}  // namespace orvane
