#include "assets/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace orvane::assets {
std::error_code last_os_error() { return {errno, std::system_category()}; }

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FileHandle open_file(const std::filesystem::path& path, int flags, unsigned mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  return FileHandle(fd);
}

std::error_code create_new_file(const std::filesystem::path& path, FileHandle& file) {
  constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
  file = open_file(path, flags, 0666);
  if (file.is_open()) return {};
  if (errno != EEXIST) return last_os_error();
  // unlink(2) takes a link or a pipe away by itself and refuses a folder.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return last_os_error();
  file = open_file(path, flags, 0666);
  return file.is_open() ? std::error_code() : last_os_error();
}

std::error_code sync_folder(StoreDisk& disk, const std::filesystem::path& folder) {
  FileHandle handle = open_file(folder, O_RDONLY | O_DIRECTORY);
  if (!handle.is_open()) return last_os_error();
  return disk.sync(handle.get());
}

std::string os_error_text(const std::error_code& error) {
  return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  // Non-blocking so that a FIFO in place of the file cannot stall the caller;
  // it is refused below like every other non-regular file.
  FileHandle file = open_file(path, O_RDONLY | O_NONBLOCK);
  if (!file.is_open()) return std::nullopt;
  struct stat info {};
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::string content;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) return content;
    content.append(buffer, static_cast<std::size_t>(got));
  }
}

Status replace_file(const std::filesystem::path& path, const std::filesystem::path& temp_path, std::string_view bytes,
                    StoreDisk& disk) {
  {
    FileHandle file;
    if (std::error_code error = create_new_file(temp_path, file)) {
      return Error{"could not write state: " + os_error_text(error)};
    }
    if (std::error_code error = disk.write(file.get(), bytes)) {
      return Error{"could not write state: " + os_error_text(error)};
    }
    // A failed flush does not fail the write.
    (void)disk.sync(file.get());
  }
  // No delete before the rename: rename(2) replaces the target atomically, so
  // there is never a moment without a state file.
  if (std::error_code error = disk.rename(temp_path, path)) {
    return Error{"could not commit state: " + os_error_text(error)};
  }
  (void)sync_folder(disk, path.parent_path());
  return {};
}

void remove_file_if_present(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return;
  (void)::unlink(path.c_str());
}

}  // namespace orvane::assets
