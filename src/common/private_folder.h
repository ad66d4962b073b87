// The folders the program keeps for itself (its data folder and the folders
// it makes there) belong to the user alone: they are made 0700 whatever the
// umask, and one found open to other users' writes is narrowed again. Any
// thread; plain file-system calls, no state.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace orvane {

// Makes `folder` with its missing parents, each one made here 0700. An
// existing folder, or a link to one, is left as it is; something else in the
// way is ENOTDIR.
std::error_code make_private_folder(const std::filesystem::path& folder);

// For an existing folder that group or others may write to: makes it 0700
// when this user owns it. Answers a line for the user when it stays open to
// them (another user's folder, or the change failed); nothing otherwise, a
// missing folder included.
std::optional<std::string> narrow_private_folder(const std::filesystem::path& folder);

}  // namespace orvane
