// Content-security-policy source hashes.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace orvane::embed {

// "'sha256-" + standard base64 (with padding) of the SHA-256 digest + "'":
// always 53 characters.
Result<std::string> script_hash(std::string_view bytes);

}  // namespace orvane::embed
