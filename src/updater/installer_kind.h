// The kind of a downloaded installer, told by its first bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/result.h"

namespace orvane::updater {

enum class InstallerKind { kDebianPackage, kArchive };

// The media type a Debian package is handed over as.
inline constexpr std::string_view DEBIAN_PACKAGE_MEDIA_TYPE = "application/vnd.debian.binary-package";

// How many first bytes `detect_installer_kind` looks at.
inline constexpr std::size_t INSTALLER_HEAD_BYTES = 24;

// A Debian package ("!<arch>\n" whose first member is "debian-binary") or a
// ZIP archive ("PK" with 03 04, 05 06 or 07 08); anything else fails with
// "invalid updater binary format".
Result<InstallerKind> detect_installer_kind(std::span<const std::uint8_t> head);

}  // namespace orvane::updater
