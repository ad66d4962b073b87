// Small file operations of the asset store, with the system's error texts.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "assets/store_disk.h"
#include "common/result.h"

namespace orvane::assets {

// The system's message followed by its code, e.g.
// "No such file or directory (os error 2)".
std::string os_error_text(const std::error_code& error);

// errno as an error code.
std::error_code last_os_error();

// An open file descriptor, closed when the handle goes.
class FileHandle {
 public:
  explicit FileHandle(int fd = -1) : fd_(fd) {}
  ~FileHandle();
  FileHandle(FileHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileHandle& operator=(FileHandle&& other) noexcept;
  int get() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }

 private:
  int fd_;
};

// open(2) with O_CLOEXEC, retried when a signal interrupts it; the error of
// a failed open is in errno.
FileHandle open_file(const std::filesystem::path& path, int flags, unsigned mode = 0);

// Creates `path` as a new, empty file for writing. Whatever sits there
// already (a file, a link, a pipe) is removed first and never followed or
// opened, so the call cannot write outside the folder or block; a folder in
// the way stays and fails the call.
std::error_code create_new_file(const std::filesystem::path& path, FileHandle& file);

// fsync(2) of a folder, which makes the names in it durable.
std::error_code sync_folder(StoreDisk& disk, const std::filesystem::path& folder);

// The whole content of a regular file (links followed), or none on any failure.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

// Writes `bytes` to a new file at `temp_path`, flushes it to the disk and
// renames it over `path`, then flushes the folder. The rename replaces the
// old file in one step, so a reader (or a crash) sees either the old file or
// the new one. Failure texts: "could not write state: {}" (creating or
// writing the temporary file; a file written in part stays) and
// "could not commit state: {}".
Status replace_file(const std::filesystem::path& path, const std::filesystem::path& temp_path, std::string_view bytes,
                    StoreDisk& disk);

// Deletes the file if its metadata can be read (links followed). A missing
// file and a failed deletion are both ignored; folders are never deleted.
void remove_file_if_present(const std::filesystem::path& path);

}  // namespace orvane::assets
