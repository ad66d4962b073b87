// Compact JSON text for the program's records: no white space, object keys in
// the order they were added, integers in plain decimal, and only the escapes
// JSON requires ("\"", "\\", the short forms \b \t \n \f \r, and \u00xx in
// lowercase for the other control characters). "/" and non-ASCII characters
// are written as their UTF-8 bytes.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace orvane::json {

using OrderedJson = nlohmann::ordered_json;

// Fails with the encoder's text when a string is not valid UTF-8.
Result<std::string> to_compact_text(const OrderedJson& value);

}  // namespace orvane::json
