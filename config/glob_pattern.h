// Window-label patterns of the access-control grants: shell-style globs with
// "*", "?", bracket classes ("[a-z]", "[!0-9]") and "\" escapes.
#pragma once

#include <string_view>

#include "common/result.h"

namespace orvane::config {

// Fails for an empty pattern, an unclosed bracket class or a trailing "\".
Status check_glob_pattern(std::string_view pattern);

}  // namespace orvane::config
