// Strict semantic versions: MAJOR.MINOR.PATCH[-PRE][+BUILD], numbers without
// leading zeros, dot-separated identifiers of [0-9A-Za-z-].
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "shell/app_context.h"

namespace orvane::updater {

Result<shell::SemVer> parse_semver(std::string_view text);

// The version written back in normal form, e.g. "1.2.0-rc.1+abc".
std::string format_semver(const shell::SemVer& version);

}  // namespace orvane::updater
