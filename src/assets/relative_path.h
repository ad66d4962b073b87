// Vetting of relative paths that come from records and requests: only plain
// names may reach the file system.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::assets {

// A relative path made only of normal components, rebuilt with "/", or none.
// "/" and "\" both separate components; empty and "." components are
// dropped. None for: an absolute path or a leading separator, a drive or
// share prefix ("C:", "C:a", "\\server\share"), a ".." anywhere, a NUL
// byte, or no component left.
std::optional<std::filesystem::path> sanitize_relative_path(std::string_view relative);

// The last component of a record's `dir` ("versions/12" gives "12"), or none
// when the path is refused.
std::optional<std::string> version_dir_name(std::string_view dir);

}  // namespace orvane::assets
