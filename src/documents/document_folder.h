// The documents folder: "orvane" in the user's home folder.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "common/result.h"

namespace orvane::documents {

inline constexpr std::string_view DOCUMENT_FOLDER_NAME = "orvane";
inline constexpr std::string_view DOCUMENT_FOLDER_DISPLAY = "~/orvane";
inline constexpr std::string_view DOCUMENT_PLATFORM = "desktop";
inline constexpr const char* DOCUMENTS_LOG_TARGET = "orvane_lib::documents";

struct DocumentFolder {
  std::filesystem::path dir;
  // Always "~/orvane", whatever `dir` is: this is what the page is shown.
  std::string display;
  std::string platform;
};

// Asks the platform for the user's home folder; an error carries the lookup's
// own text. The application handle provides one; tests pass their own.
using HomeDirLookup = std::function<Result<std::filesystem::path>()>;

// The home folder as the operating system reports it for this user: HOME when
// it is set and not empty, else the password database; "unknown path" when
// neither gives one.
Result<std::filesystem::path> system_home_dir();

// Looks the home folder up anew on every call; nothing on disk is touched.
Result<DocumentFolder> resolve_document_folder(const HomeDirLookup& home);

// Start-up creation of the folder. Never fails its caller: a lookup failure is
// dropped silently, a creation failure is logged at Warn level.
void ensure_document_folder(const HomeDirLookup& home);

}  // namespace orvane::documents
