// Finds the inline scripts of an HTML page, as the stored bytes hold them.
#pragma once

#include <string_view>
#include <vector>

namespace orvane::embed {

// The text between the tags of every script element that has any, in document
// order, as views into `html` (no trimming, no decoding). Script elements with
// an empty body, and "<script" inside comments or raw-text elements, are skipped.
std::vector<std::string_view> inline_scripts(std::string_view html);

}  // namespace orvane::embed
