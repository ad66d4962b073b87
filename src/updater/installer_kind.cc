/*
 * Tells a Debian package from a ZIP archive by a file's first bytes: the ar magic followed by a
 * first member named debian-binary, or "PK" followed by one of three two-byte markers. Any other
 * head fails.
 */
#include "updater/installer_kind.h"

#include <algorithm>

namespace orvane::updater {
namespace {

constexpr std::string_view AR_MAGIC = "!<arch>\n";
constexpr std::string_view FIRST_MEMBER = "debian-binary";
constexpr std::size_t AR_NAME_FIELD = 16;

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// The first member's name field: "debian-binary", in the GNU form with a
// closing "/" or without, padded with blanks.
bool is_debian_package(std::span<const std::uint8_t> bytes) {
  // Needs 8 + 16 = 24 bytes, the magic plus the whole name field, which equals
  // INSTALLER_HEAD_BYTES.
  if (!starts_with(bytes, AR_MAGIC) || bytes.size() < AR_MAGIC.size() + AR_NAME_FIELD) return false;
  const auto name = bytes.subspan(AR_MAGIC.size(), AR_NAME_FIELD);
  if (!starts_with(name, FIRST_MEMBER)) return false;
  auto rest = name.subspan(FIRST_MEMBER.size());
  // At most one slash is dropped, so "debian-binary/" padded with blanks passes and
  // "debian-binary//" does not.
  if (!rest.empty() && rest.front() == '/') rest = rest.subspan(1);
  return std::all_of(rest.begin(), rest.end(), [](std::uint8_t c) { return c == ' '; });
}

bool is_zip(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 4 && bytes[0] == 'P' && bytes[1] == 'K' &&
         ((bytes[2] == 3 && bytes[3] == 4) || (bytes[2] == 5 && bytes[3] == 6) || (bytes[2] == 7 && bytes[3] == 8));
}

}  // namespace

Result<InstallerKind> detect_installer_kind(std::span<const std::uint8_t> head) {
  if (is_debian_package(head)) return InstallerKind::kDebianPackage;
  if (is_zip(head)) return InstallerKind::kArchive;
  return make_error("invalid updater binary format");
}

}  // namespace orvane::updater
