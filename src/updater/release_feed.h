// The release feed: one JSON object naming the newest release and where each
// target's installer and signature are. A release is offered only when its
// version is strictly higher than the running program's.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "shell/app_context.h"
#include "updater/release_date.h"

namespace orvane::updater {

// The words of this build's target keys: the operating system, the
// architecture the compiler builds for, and the installer kind it is
// packaged as.
inline constexpr std::string_view OS_WORD = "linux";
#if defined(__x86_64__)
inline constexpr std::string_view ARCH_WORD = "x86_64";
#elif defined(__aarch64__)
inline constexpr std::string_view ARCH_WORD = "aarch64";
#else
#error "no release target key for this architecture"
#endif
inline constexpr std::string_view INSTALLER_KIND = "deb";

struct Release {
  std::string version;  // normal form, e.g. "1.2.0" for "v1.2.0"
  std::optional<std::string> notes;
  std::optional<ReleaseDate> date;
  std::string url;
  std::string signature;  // base64 of a minisign signature file
};

// "{os}-{arch}-{kind}", then "{os}-{arch}": looked up in `platforms` in this
// order, the first present is taken.
std::array<std::string, 2> target_keys();

// The feed's version with its leading "v" characters dropped, parsed.
Result<shell::SemVer> parse_feed_version(std::string_view text);

// Reads a feed body; none when its version is not higher than `current`.
Result<std::optional<Release>> read_release_feed(std::string_view body, const shell::SemVer& current);

}  // namespace orvane::updater
