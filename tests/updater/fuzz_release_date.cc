// libFuzzer target: any bytes as a release feed's `pub_date`. A date that is
// read is a valid one, and its written-back form (the status record's
// `date`) reads back to the same parts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "native_update/native_update_status.h"
#include "updater/release_date.h"

namespace {

using orvane::updater::ReleaseDate;

// "YYYY-MM-DD H:MM:SS.F +HH:MM:SS" back into its parts.
bool read_back(const std::string& text, ReleaseDate& date) {
  char fraction[16] = {};
  char sign = 0;
  int zone_hours = 0, zone_minutes = 0, zone_seconds = 0, consumed = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d.%9[0-9] %c%2d:%2d:%2d%n", &date.year, &date.month, &date.day,
                  &date.hour, &date.minute, &date.second, fraction, &sign, &zone_hours, &zone_minutes, &zone_seconds,
                  &consumed) != 11 ||
      static_cast<std::size_t>(consumed) != text.size() || (sign != '+' && sign != '-'))
    return false;
  std::string digits(fraction);
  digits.resize(9, '0');
  date.nanosecond = static_cast<std::uint32_t>(std::stoul(digits));
  date.offset_seconds = (sign == '-' ? -1 : 1) * (zone_hours * 3600 + zone_minutes * 60 + zone_seconds);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto date = orvane::updater::parse_rfc3339(text);
  if (!date) return 0;
  ReleaseDate back;
  if (!read_back(orvane::native_update::release_date_text(*date), back)) std::abort();
  if (back.year != date->year || back.month != date->month || back.day != date->day || back.hour != date->hour ||
      back.minute != date->minute || back.second != date->second || back.nanosecond != date->nanosecond ||
      back.offset_seconds != date->offset_seconds)
    std::abort();
  return 0;
}
