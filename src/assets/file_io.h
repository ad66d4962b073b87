// Small file operations of the asset store, with the system's error texts.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "common/result.h"

namespace orvane::assets {

// The system's message followed by its code, e.g.
// "No such file or directory (os error 2)".
std::string os_error_text(const std::error_code& error);

// The whole content of a regular file (links followed), or none on any failure.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

// Writes `bytes` to `temp_path`, flushes it to the disk and renames it over
// `path`, then flushes the folder. The rename replaces the old file in one
// step, so a reader (or a crash) sees either the old file or the new one.
// Failure texts: "could not write state: {}" (creating or writing the
// temporary file, which then stays) and "could not commit state: {}".
Status replace_file(const std::filesystem::path& path, const std::filesystem::path& temp_path,
                    std::string_view bytes);

// Deletes the file if its metadata can be read (links followed). A missing
// file and a failed deletion are both ignored; folders are never deleted.
void remove_file_if_present(const std::filesystem::path& path);

}  // namespace orvane::assets
