// A release's publication date: RFC 3339 read into its parts, kept with the
// offset it was written with.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/result.h"

namespace orvane::updater {

struct ReleaseDate {
  int year = 0;
  int month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::uint32_t nanosecond = 0;
  int offset_seconds = 0;  // east of UTC
};

// "YYYY-MM-DDTHH:MM:SS[.fraction](Z|±HH:MM)"; "t"/" " and "z" accepted too.
// The error text is the parser's description of the problem.
Result<ReleaseDate> parse_rfc3339(std::string_view text);

}  // namespace orvane::updater
