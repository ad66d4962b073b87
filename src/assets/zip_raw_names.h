// Entry names exactly as a ZIP archive's central directory stores them.
// libzip hands names out as C strings, which hides a NUL inside a name.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvane::assets {

// The names in central-directory order (libzip's index order), or none when
// the directory cannot be located or walked.
std::optional<std::vector<std::string>> zip_raw_entry_names(std::span<const std::uint8_t> archive);

}  // namespace orvane::assets
