/*
 * SystemDisk passes each StoreDisk operation to the matching POSIX call and reports a failure
 * through last_os_error. system_disk hands out one shared instance, created on first use.
 */
#include "assets/store_disk.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "assets/file_io.h"

namespace orvane::assets {

std::error_code SystemDisk::write(int fd, std::string_view bytes) {
  // write(2) may store fewer bytes than asked for, so the loop moves past what was written and
  // tries again. A signal interruption (EINTR) is retried rather than reported.
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return last_os_error();
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::error_code SystemDisk::sync(int fd) { return ::fsync(fd) == 0 ? std::error_code() : last_os_error(); }

std::error_code SystemDisk::sync_file_system(int fd) { return ::syncfs(fd) == 0 ? std::error_code() : last_os_error(); }

std::error_code SystemDisk::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  // On POSIX, rename replaces an existing target in one step.
  return std::rename(from.c_str(), to.c_str()) == 0 ? std::error_code() : last_os_error();
}

const std::shared_ptr<StoreDisk>& system_disk() {
  // A function-local static is initialised once, even when several threads call this at the same
  // time.
  static const std::shared_ptr<StoreDisk> disk = std::make_shared<SystemDisk>();
  return disk;
}

}  // namespace orvane::assets
