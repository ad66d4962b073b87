// The user's home folder as the documents code asks for it.
#pragma once

#include "documents/document_folder.h"
#include "shell/app_handle.h"

namespace orvane::lib {

// The shell's home folder; "unknown path" when the shell knows none.
documents::HomeDirLookup home_dir_lookup(const shell::AppHandle& app);

}  // namespace orvane::lib
