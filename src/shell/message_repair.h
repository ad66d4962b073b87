// Making an unreadable call message readable enough to answer it.
#pragma once

#include <string>
#include <string_view>

namespace orvane::shell {

// `json_text` with each character that no JSON reader takes replaced by
// U+FFFD: an escaped UTF-16 surrogate without its partner (JSON.stringify
// writes a lone one as "\ud800") and each ill-formed UTF-8 sequence. Paired
// surrogate escapes and everything else stay as they are.
std::string replace_unreadable_characters(std::string_view json_text);

}  // namespace orvane::shell
