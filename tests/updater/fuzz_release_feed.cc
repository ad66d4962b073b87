// libFuzzer target: any bytes as the body of the release feed. A release is
// offered only for a version strictly above the running one, its version is
// the normal form of a version that reads back unchanged, and its date, when
// it has one, is a valid date that the status writes back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "native_update/native_update_status.h"
#include "updater/release_feed.h"
#include "updater/semver.h"
#include "updater/semver_order.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvane::updater;
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  static const orvane::shell::SemVer current = *parse_semver("1.0.4");

  auto release = read_release_feed(body, current);
  if (!release.ok() || !release.value()) return 0;
  const Release& offered = **release;
  auto version = parse_semver(offered.version);
  if (!version || format_semver(*version) != offered.version) std::abort();
  if (compare_semver(*version, current) <= 0) std::abort();
  if (offered.date) {
    const ReleaseDate& date = *offered.date;
    if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31 || date.hour > 23 || date.minute > 59 ||
        date.second > 60 || date.nanosecond > 999'999'999 || date.offset_seconds <= -86'400 ||
        date.offset_seconds >= 86'400)
      std::abort();
    if (orvane::native_update::release_date_text(date).empty()) std::abort();
  }
  return 0;
}
