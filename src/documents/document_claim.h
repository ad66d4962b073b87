// Steps shared by PartFile and StagedOutput: making a private entry under a
// fresh name, and giving a finished document the first free name of the
// free-name search in one step that never replaces an existing entry.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace orvane::documents::detail {

std::string errno_text(int error);

// Opens `folder` for the *at calls; the error is the system's text.
Result<int> open_folder(const std::filesystem::path& folder);

// Tries one name; answers 0 or the errno of the failure.
using EntryStep = std::function<int(const std::string& entry_name)>;

// Makes a new entry through `make` under temporary_entry_name(name, ...)
// with a fresh unique part, taking another one while the name is taken.
// Gives the name that was made.
Result<std::string> make_private_entry(std::string_view name, const EntryStep& make);

// Moves `from` onto `to` unless `to` exists (EEXIST then), through a new hard
// link on file systems without the no-replace move. Answers 0 or an errno.
int move_without_replacing(int from_dir, const std::string& from, int to_dir, const std::string& to);

// Gives the document its name through `place`: `name`, or the next candidate
// of the free-name search while `place` answers EEXIST. Gives `folder` joined
// with the name taken; any other failure ends the search with its text.
Result<std::filesystem::path> claim_free_name(const std::filesystem::path& folder, std::string_view name,
                                              const EntryStep& place);

}  // namespace orvane::documents::detail
