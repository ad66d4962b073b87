// Pieces of minisign's text files shared by the key and signature readers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace orvane::updater {

// Standard base64 with padding; none when the text is not exactly that.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

// Splits off one line ending in "\n" (a "\r" before it is dropped); the last
// line may lack its newline.
std::string_view take_line(std::string_view& text);

}  // namespace orvane::updater
