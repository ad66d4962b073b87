/*
 * Tests ProgressCounter, which adds up downloaded bytes across chunks and gives, for each chunk,
 * the whole percent of an optional announced total. The cases cover truncating division, a missing
 * or zero total (percent 0), overshoot capped at 100, and sums and products that saturate at the
 * u64 maximum rather than wrapping.
 */
#include "native_update/progress_counter.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace orvane::native_update {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

struct Step {
  std::uint64_t downloaded;
  std::uint8_t percent;
};

struct CountCase {
  std::string name;
  std::optional<std::uint64_t> total;
  std::vector<std::uint64_t> chunks;
  std::vector<Step> expected;
  friend void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }
};

class ProgressCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(ProgressCount, GivesOneValuePerChunk) {
  const CountCase& c = GetParam();
  // One counter is kept across all chunks, so each add returns the running total.
  ProgressCounter counter;
  ASSERT_EQ(c.chunks.size(), c.expected.size());
  for (std::size_t i = 0; i < c.chunks.size(); ++i) {
    const NativeUpdateProgress progress = counter.add(c.chunks[i], c.total);
    EXPECT_EQ(progress.downloaded, c.expected[i].downloaded) << "chunk " << i;
    EXPECT_EQ(progress.total, c.total) << "chunk " << i;
    EXPECT_EQ(progress.percent, c.expected[i].percent) << "chunk " << i;
  }
}

// remainder_dropped gives 1*100/3 = 33. count_saturates gives (kMax-1)*100, which saturates to
// kMax and then yields kMax/kMax = 1. product_saturates gives kMax/50*100, which saturates to
// kMax, and kMax divided by kMax/50 yields 50.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressCount,
    ::testing::Values(CountCase{"announced", 1000, {400, 400, 200}, {{400, 40}, {800, 80}, {1000, 100}}},
                      CountCase{"remainder_dropped", 3, {1, 1}, {{1, 33}, {2, 66}}},
                      CountCase{"no_total", std::nullopt, {400, 5000}, {{400, 0}, {5400, 0}}},
                      CountCase{"zero_total", 0, {10, 10}, {{10, 0}, {20, 0}}},
                      CountCase{"more_than_announced", 100, {80, 80}, {{80, 80}, {160, 100}}},
                      CountCase{"short_of_announced", 1000, {400}, {{400, 40}}},
                      CountCase{"count_saturates", kMax, {kMax - 1, 5}, {{kMax - 1, 1}, {kMax, 1}}},
                      CountCase{"product_saturates", kMax / 50, {kMax / 50}, {{kMax / 50, 50}}}));

}  // namespace
}  // namespace orvane::native_update
