// The hand-over to a verified installer: its kind from its first bytes, the
// file written into a new temporary folder, the installer started as a new
// process and this process ended.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"

namespace orvane::updater {

enum class InstallerKind { kExecutable, kWindowsInstaller, kArchive };

// "MZ", the compound-file signature, or "PK" with 03 04, 05 06 or 07 08;
// anything else fails with "invalid updater binary format".
Result<InstallerKind> detect_installer_kind(std::span<const std::uint8_t> bytes);

struct HandOver {
  // Starts `program` with `args` (the program's own name not included) as a
  // new process; does not wait for it.
  std::function<Status(const std::string& program, const std::vector<std::string>& args)> start;
  // Ends this process with the status; a test's stand-in returns instead.
  std::function<void(int status)> exit;
  // Where the installer's new folder is made; empty: the system's temporary folder.
  std::filesystem::path temp_root;
};

// posix_spawn (a bare program name is looked up in PATH), and an immediate
// exit that flushes the loggers and C streams first.
HandOver process_hand_over();

// The words of a failed start, by error number: out of memory, the system's
// own message, a sharing violation, no associated program, or
// "posix_spawn failed with code {}".
std::string start_failure_text(int error_number);

// Writes the installer (from an archive: the installer it holds) into a new
// temporary folder, makes it executable, starts it and exits with status 0.
// Returns only on failure, or when `hand_over.exit` returns.
Status launch_installer(const std::vector<std::uint8_t>& bytes, const HandOver& hand_over);

}  // namespace orvane::updater
