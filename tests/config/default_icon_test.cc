/*
 * Checks decoding of the application icon PNG into RGBA at a size the platform reports.
 * load_default_window_icon returns an optional and, on failure, logs a warning through the shared
 * logger. decode_icon returns a result that carries the error. Tests attach an ostream sink to
 * read those log records.
 */
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include "common/log.h"
#include "config/default_icon.h"

namespace orvane::config {
namespace {

struct SizeCase {
  IconSize reported;
  std::uint32_t width;
  std::uint32_t height;
};

TEST(DefaultIcon, DecodesAtTheReportedSize) {
  // Each axis falls back to 32 on its own when it is not positive: {16, 0} gives 16x32.
  const SizeCase cases[] = {
      {{0, 0}, 32, 32}, {{-1, -7}, 32, 32}, {{48, 48}, 48, 48}, {{16, 0}, 16, 32}, {{256, 256}, 256, 256},
  };
  for (const auto& c : cases) {
    auto icon = load_default_window_icon(app_icon_png(), c.reported);
    ASSERT_TRUE(icon.has_value()) << c.reported.width << "x" << c.reported.height;
    EXPECT_EQ(icon->width, c.width);
    EXPECT_EQ(icon->height, c.height);
    // Four bytes per pixel: 48x48 gives 9,216.
    EXPECT_EQ(icon->rgba.size(), std::size_t{c.width} * c.height * 4);
  }
}

TEST(DefaultIcon, PixelsAreRgba) {
  auto icon = decode_icon(app_icon_png(), {32, 32});
  ASSERT_TRUE(icon.ok()) << icon.error();
  auto pixel = [&](std::size_t x, std::size_t y) {
    // Row-major. At width 32, pixel (16, 16) starts at byte (16·32+16)·4 = 2,112.
    const std::uint8_t* p = icon->rgba.data() + (y * icon->width + x) * 4;
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(pixel(0, 0)[3], 0) << "the rounded corner is transparent";
  // The centre of the ring shows the background colour #061a3a.
  auto centre = pixel(16, 16);
  // A tolerance of 2 lets resampling shift each channel slightly.
  EXPECT_NEAR(centre[0], 6, 2);
  EXPECT_NEAR(centre[1], 26, 2);
  EXPECT_NEAR(centre[2], 58, 2);
  EXPECT_EQ(centre[3], 255);
}

TEST(DefaultIcon, FailureGivesNoIconAndAWarning) {
  std::ostringstream records;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(records);
  // %l writes the level name first, so records begin with "warning ".
  sink->set_pattern("%l %v");
  auto logger = orvane::logger("orvane_lib::config");
  logger->sinks().push_back(sink);

  const std::vector<std::uint8_t> broken_png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0};
  const std::vector<std::vector<std::uint8_t>> inputs = {
      {}, {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}, broken_png};
  for (const auto& input : inputs) {
    // Cleared so each input's check sees only its own warning.
    records.str("");
    EXPECT_FALSE(load_default_window_icon(input, {32, 32}).has_value());
    EXPECT_TRUE(records.str().starts_with(
        "warning failed to load the default window icon from the application icon resource: "))
        << records.str();
    // Longer than the prefix plus its newline, so some cause text follows the prefix.
    EXPECT_GT(records.str().size(), std::string_view("warning failed to load the default window icon from the "
                                                     "application icon resource: \n")
                                        .size())
        << "the cause follows the prefix";
  }
  // Removes the added sink, since the logger outlives the test.
  logger->sinks().pop_back();
}

// The platform's reported size need only decode to a square of positive size.
TEST(DefaultIcon, ReportedSizeIsUsable) {
  IconSize size = reported_icon_size();
  auto icon = load_default_window_icon(app_icon_png(), size);
  ASSERT_TRUE(icon.has_value());
  EXPECT_GT(icon->width, 0u);
  EXPECT_EQ(icon->width, icon->height);
}

}  // namespace
}  // namespace orvane::config
