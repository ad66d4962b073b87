// Path terms of the naming rules, the free-name search and the temporary path.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::documents {

inline constexpr std::string_view DOCUMENT_FALLBACK_NAME = "document";
inline constexpr std::string_view DOWNLOAD_FALLBACK_NAME = "download";
// Numbered names use " (2)" to " (9999)".
inline constexpr int FIRST_NUMBERED_NAME = 2;
inline constexpr int LAST_NUMBERED_NAME = 9999;

// The last component of `path`. A trailing separator is ignored and a "."
// component after the first is skipped ("a/." gives "a"); "." alone and a
// last component ".." give none.
std::optional<std::string> path_file_name(std::string_view path);

// Text after the last dot of a file name; none when there is no dot, when the
// only dot is the first character, and for "..". Present but empty when the
// name ends with a dot.
std::optional<std::string> file_name_extension(std::string_view file_name);

// The file name without its last dot and extension, or the whole name.
std::string file_name_stem(std::string_view file_name);

// A path in `folder` under which `name` can be stored without replacing an
// existing entry: the name itself, then "stem (n)ext" for n = 2..9999, then
// "stem-pid.ext" (untested). A free name is not reserved.
std::filesystem::path unique_document_path(const std::filesystem::path& folder, std::string_view name);

// ".{name}.part" beside `final_path`; "download" stands in for a missing name.
std::filesystem::path temporary_download_path(const std::filesystem::path& final_path);

}  // namespace orvane::documents
