/*
 * StallWatch is built with a byte minimum and a window, reset with start(), fed with add(bytes,
 * time) and asked stalled(time). All times are offsets from a zero time point, so no test waits. A
 * parameterised table covers arrival schedules around the window's edges, and a separate test
 * checks that start() forgets earlier bytes.
 */
#include "common/stall_watch.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;

struct StallCase {
  std::string name;
  // Each arrival's time is an offset from the watch's start.
  std::vector<std::pair<std::chrono::milliseconds, std::uint64_t>> arrivals;  // when, how many bytes
  std::chrono::milliseconds asked_at;
  bool stalled;

  // Makes gtest print the case name instead of dumping the vectors.
  friend void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }
};

// Every arrival from t = 0 to t = `until` (inclusive), `bytes` each `every`.
std::vector<std::pair<std::chrono::milliseconds, std::uint64_t>> steady(std::chrono::milliseconds every,
                                                                        std::uint64_t bytes,
                                                                        std::chrono::milliseconds until) {
  std::vector<std::pair<std::chrono::milliseconds, std::uint64_t>> arrivals;
  // Inclusive of until, so steady(1s, 1, 60s) yields 61 arrivals.
  for (auto at = 0ms; at <= until; at += every) arrivals.emplace_back(at, bytes);
  return arrivals;
}

class StallWatchRule : public ::testing::TestWithParam<StallCase> {};

// The rule: fewer than 1,024 bytes in any span of 30 s. Time is simulated.
TEST_P(StallWatchRule, ReportsTooFewBytesInTheLastWindow) {
  const StallCase& c = GetParam();
  const StallWatch::Clock::time_point start{};
  StallWatch watch(1'024, 30s);
  watch.start(start);
  for (const auto& [at, bytes] : c.arrivals) watch.add(bytes, start + at);
  EXPECT_EQ(watch.stalled(start + c.asked_at), c.stalled);
}

// Stalling needs a full window since start: 29,999 ms is not enough. "ABurstLongAgo" is asked at
// 33 s, so the window runs from 3 s and misses the burst at 1 s; asked at 30 s, it still holds it.
INSTANTIATE_TEST_SUITE_P(
    Cases, StallWatchRule,
    ::testing::Values(StallCase{"NothingBeforeTheFirstWindowEnds", {}, 29'999ms, false},
                      StallCase{"SilentForAWindow", {}, 30s, true},
                      StallCase{"HeadersThenOneByteASecond",
                                [] {
                                  auto arrivals = steady(1s, 1, 60s);
                                  // Goes in front, so there are two arrivals at 0 ms: 200 bytes
                                  // and steady's own single byte. By 60 s only about 30 one-byte
                                  // arrivals fall inside the window.
                                  arrivals.insert(arrivals.begin(), {0ms, 200});
                                  return arrivals;
                                }(),
                                60s, true},
                      StallCase{"SlowButSteady", steady(1s, 40, 95s), 95s, false},
                      StallCase{"ExactlyTheMinimumInTheWindow", {{40s, 1'024}}, 60s, false},
                      // 1,023 and 1,024 single bytes 29 ms apart.
                      StallCase{"OneByteShortSpreadOverTheWindow", steady(29ms, 1, 29'638ms), 30s, true},
                      StallCase{"TheMinimumSpreadOverTheWindow", steady(29ms, 1, 29'667ms), 30s, false},
                      StallCase{"ABurstLongAgo", {{1s, 1'000'000}}, 33s, true},
                      StallCase{"ABurstInsideTheWindow", {{1s, 1'000'000}}, 30s, false},
                      StallCase{"OnlyRecentBytesCount",
                                [] {
                                  auto arrivals = steady(1s, 100, 30s);
                                  // Adding zero bytes at 31 s does not count as progress. At 70 s
                                  // the window starts at 40 s, after the last real bytes at 30 s.
                                  arrivals.emplace_back(31s, 0);
                                  return arrivals;
                                }(),
                                70s, true}),
    [](const auto& info) { return info.param.name; });

// After the restart at 100 s, the 5,000 earlier bytes no longer count and a full window must pass
// again: 29 s later is not stalled, 30 s later is.
TEST(StallWatchRule, RestartsWithEachTransfer) {
  const StallWatch::Clock::time_point start{};
  StallWatch watch(1'024, 30s);
  watch.start(start);
  watch.add(5'000, start + 1s);
  watch.start(start + 100s);
  EXPECT_FALSE(watch.stalled(start + 129s));
  EXPECT_TRUE(watch.stalled(start + 130s));
}

}  // namespace
}  // namespace orvane
