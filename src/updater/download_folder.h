// Where a downloaded installer lives until it is handed over: a new folder of
// mode 0700 in "native-update" under the data folder, locked while in use,
// holding files created exclusively and never through a link. The bytes are
// written, read and checked through the descriptors opened here, not by name.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace orvane::updater {

inline constexpr std::string_view DOWNLOADS_FOLDER = "native-update";

class InstallerFile {
 public:
  InstallerFile(InstallerFile&& other) noexcept;
  InstallerFile& operator=(InstallerFile&&) = delete;
  ~InstallerFile();

  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }

  // Appends at the end; the error is the system's text, e.g. a full disk.
  Status append(std::span<const std::uint8_t> bytes);
  Result<std::uint64_t> size() const;
  // Fills `buffer` from `offset`; fewer bytes only at the end of the file.
  Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) const;

  // Makes the file read-only and records its identity and change time; from
  // then on `confirm_unchanged` tells whether its path still names exactly
  // these bytes.
  Status seal();
  Status confirm_unchanged() const;

 private:
  friend class DownloadFolder;
  InstallerFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}

  int fd_ = -1;
  std::filesystem::path path_;
  bool sealed_ = false;
  struct stat sealed_stat_ {};
};

class DownloadFolder {
 public:
  // Makes "<data_dir>/native-update" (0700) when missing and a new private
  // folder in it. Folders of earlier downloads that no live download holds
  // (a killed process, an earlier hand-over) are removed first.
  static Result<DownloadFolder> create(const std::filesystem::path& data_dir);

  DownloadFolder(DownloadFolder&& other) noexcept;
  DownloadFolder& operator=(DownloadFolder&&) = delete;
  // Removes the folder and everything in it, unless kept.
  ~DownloadFolder();

  const std::filesystem::path& path() const { return path_; }

  // A new empty file (mode 0600) in the folder, opened for reading and writing.
  Result<InstallerFile> create_file(std::string_view name);
  // Renames the file within the folder; it keeps its descriptor.
  Status rename(InstallerFile& file, std::string_view name);
  // Drops the file's name from the folder.
  void remove(const InstallerFile& file);
  // The folder and its files stay after this object ends: they were handed over.
  void keep() { kept_ = true; }

 private:
  DownloadFolder(int parent_fd, int fd, std::string name, std::filesystem::path path)
      : parent_fd_(parent_fd), fd_(fd), name_(std::move(name)), path_(std::move(path)) {}

  int parent_fd_ = -1;
  int fd_ = -1;
  std::string name_;
  std::filesystem::path path_;
  bool kept_ = false;
};

}  // namespace orvane::updater
