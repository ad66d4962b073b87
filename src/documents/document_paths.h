// Path terms of the naming rules, the free-name search and temporary names.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::documents {

inline constexpr std::string_view DOCUMENT_FALLBACK_NAME = "document";
// The longest file name Linux file systems take, in bytes of UTF-8.
inline constexpr std::size_t MAX_FILE_NAME_BYTES = 255;
// Numbered names use " (2)" to " (9999)".
inline constexpr int FIRST_NUMBERED_NAME = 2;
inline constexpr int LAST_NUMBERED_NAME = 9999;
// The index of the last name the free-name search tries, "stem-pid.ext".
inline constexpr int LAST_NAME_INDEX = LAST_NUMBERED_NAME + 1;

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

// The names the free-name search tries for `name`, by index: 1 is `name`
// itself, FIRST_NUMBERED_NAME to LAST_NUMBERED_NAME give "stem (n)ext" and
// LAST_NAME_INDEX gives "stem-pid.ext" with this process's identifier. Stem
// and extension are those of the name's file name ("document" without one).
std::string document_name_candidate(std::string_view name, int index);

// A path in `folder` under which `name` can be stored without replacing an
// existing entry at this moment: the first candidate name with no entry, the
// last one untested. A name with separators is joined as it is; its numbered
// names lie in `folder` itself. Nothing is reserved: the document commands
// claim their names through PartFile and StagedOutput instead.
std::filesystem::path unique_document_path(const std::filesystem::path& folder, std::string_view name);

// The name of a private temporary entry for `name`: "." and the name, cut at
// a character boundary so that the whole stays within 255 bytes, then "." and
// `unique` and ".part".
std::string temporary_entry_name(std::string_view name, std::string_view unique);

}  // namespace orvane::documents
