/*
 * Polls check every `every` until it returns true or the deadline passes; check always runs at
 * least once, even with a zero timeout.
 */
#pragma once

#include <chrono>
#include <thread>

namespace orvane::e2e {

template <typename Check>
bool wait_until(Check check, std::chrono::milliseconds timeout, std::chrono::milliseconds every) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (check()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(every);
  }
}

}  // namespace orvane::e2e
