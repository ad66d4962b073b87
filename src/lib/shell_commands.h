// The shell's own commands. The dispatcher runs them on the UI thread.
#pragma once

#include <optional>
#include <string>

#include "common/result.h"
#include "shell/app_handle.h"

namespace orvane::lib {

// The answer of desktop_shortcut_status. On this platform there is no
// desktop-shortcut integration, so it is always the same record.
struct DesktopShortcutStatus {
  bool supported = false;
  bool installed = false;
  std::optional<std::string> appimage_path;
  std::optional<std::string> shortcut_path;
  std::string message;

  bool operator==(const DesktopShortcutStatus&) const = default;
};

// Compact JSON, keys in field order (camelCase), an absent text as null.
std::string desktop_shortcut_status_json(const DesktopShortcutStatus& status);

// Restarts the program through the shell: its clean-up, a new process with
// the same arguments, exit status 0. The call is never answered.
[[noreturn]] void restart_app(const shell::AppHandle& app);

// Never fails; touches nothing.
DesktopShortcutStatus desktop_shortcut_status(const shell::AppHandle& app);

// Always fails with "Desktop shortcuts are only available in the Linux AppImage.".
Result<DesktopShortcutStatus> desktop_shortcut_install(const shell::AppHandle& app);

}  // namespace orvane::lib
