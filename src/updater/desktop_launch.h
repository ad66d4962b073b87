// The hand-over to the desktop: a file opened with the default application
// for its media type, through GIO (the same lookup as the desktop's own file
// manager: mimeapps.list and the .desktop entries of the XDG data folders).
#pragma once

#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace orvane::updater {

// Starts the default application for `media_type` on `file` and returns once
// it was started. "no application is associated with the installer" when
// there is none; otherwise a failed start gives GIO's own text.
Status open_with_default_application(const std::filesystem::path& file, std::string_view media_type);

}  // namespace orvane::updater
