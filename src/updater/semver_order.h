// Semantic-version precedence: major, minor and patch numerically, then the
// pre-release part (none is higher than any; identifiers compared one by one,
// numeric ones as numbers and lower than alphanumeric ones, a shorter list
// lower when all shared identifiers are equal). Build metadata does not take
// part: "1.0.4+build.7" and "1.0.4" are equal.
#pragma once

#include <compare>

#include "shell/app_context.h"

namespace orvane::updater {

std::strong_ordering compare_semver(const shell::SemVer& a, const shell::SemVer& b);

}  // namespace orvane::updater
