// Files of an asset store on disk, for tests that set up or inspect a store.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::testing {

// Writes `content` to `path`, creating the missing folders.
void write_text_file(const std::filesystem::path& path, std::string_view content);

// The file's content, or none when it cannot be read.
std::optional<std::string> read_text_file(const std::filesystem::path& path);

// A usable pack folder: `<store_root>/<dir>` holding an index.html.
std::filesystem::path make_pack(const std::filesystem::path& store_root, std::string_view dir);

}  // namespace orvane::testing
