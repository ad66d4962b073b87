// The hand-over to a downloaded installer: its kind from its first bytes, the
// Debian package itself or the one a ZIP archive holds, confirmed to be the
// verified file, opened with the desktop's handler for its media type, and
// this process ended.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "updater/download_folder.h"

namespace orvane::updater {

struct HandOver {
  // Opens the package with the desktop's default handler for its media type.
  std::function<Status(const std::filesystem::path& package, std::string_view media_type)> open;
  // Ends this process with the status; a test's stand-in returns instead.
  std::function<void(int status)> exit;
  // The program's data folder: each download gets a private folder in it.
  std::filesystem::path data_dir;
};

// GIO's default-application launch, and an immediate exit that flushes the
// loggers and C streams first.
HandOver desktop_hand_over(std::filesystem::path data_dir);

// "orvane-1.2.0.deb": the name the package is handed over under.
std::string package_file_name(std::string_view version);

// Right after the download: a Debian package takes its final name, then the
// file is sealed (see InstallerFile::seal).
Status seal_download(DownloadFolder& folder, InstallerFile& download, std::string_view version);

// After the signature check: the package (from an archive: the first ".deb"
// it holds, written to a new sealed file beside it) is confirmed unchanged,
// opened, the folder kept and the process ended with status 0. Returns only
// on failure, or when `hand_over.exit` returns.
Status hand_over_installer(DownloadFolder& folder, InstallerFile& download, std::string_view version,
                           const HandOver& hand_over);

}  // namespace orvane::updater
