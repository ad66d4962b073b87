#include "assets/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace orvane::assets {
namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

// Closes the descriptor when the scope ends.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

int open_retrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

std::error_code write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

void sync_folder(const std::filesystem::path& folder) {
  Fd fd(open_retrying(folder.c_str(), O_RDONLY | O_DIRECTORY));
  if (fd.get() >= 0) (void)::fsync(fd.get());
}

}  // namespace

std::string os_error_text(const std::error_code& error) {
  return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  // Non-blocking so that a FIFO in place of the file cannot stall the caller;
  // it is refused below like every other non-regular file.
  Fd fd(open_retrying(path.c_str(), O_RDONLY | O_NONBLOCK));
  if (fd.get() < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::string content;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) return content;
    content.append(buffer, static_cast<std::size_t>(got));
  }
}

Status replace_file(const std::filesystem::path& path, const std::filesystem::path& temp_path,
                    std::string_view bytes) {
  {
    Fd fd(open_retrying(temp_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666));
    if (fd.get() < 0) return Error{"could not write state: " + os_error_text(last_error())};
    if (std::error_code error = write_all(fd.get(), bytes)) {
      return Error{"could not write state: " + os_error_text(error)};
    }
    // A failed flush does not fail the write.
    (void)::fsync(fd.get());
  }
  // No delete before the rename: rename(2) replaces the target atomically, so
  // there is never a moment without a state file.
  std::error_code error;
  std::filesystem::rename(temp_path, path, error);
  if (error) return Error{"could not commit state: " + os_error_text(error)};
  sync_folder(path.parent_path());
  return {};
}

void remove_file_if_present(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return;
  (void)::unlink(path.c_str());
}

}  // namespace orvane::assets
