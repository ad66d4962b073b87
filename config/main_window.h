// The configuration's only window record.
#pragma once

#include <string_view>

#include "shell/window_config.h"

namespace orvane::config {

inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";
inline constexpr std::string_view MAIN_WINDOW_URL = "orvane://localhost/native/setup.html";

// Apart from label, title and URL, only these differ from the shell's record
// defaults: not created at start (the set-up step opens it once the asset
// store is registered), centred, inner size, smallest inner size, background.
shell::WindowConfig main_window_config();

}  // namespace orvane::config
