/*
 * Creates the program's folders as owner-only (0700) whatever the umask, and narrows an existing
 * folder that group or others can write to. make_private_folder calls mkdir, then resets the mode
 * through a descriptor that refuses links; it climbs to missing parents by recursion and retries,
 * so a parent made by another process meanwhile still counts. narrow_private_folder changes only a
 * folder the effective user owns; otherwise it returns a line for the user. Nothing is shared
 * between calls.
 */
#include "common/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvane {
namespace {

// Read, write and search for the owner only; mkdir's own mode is reduced by the umask, hence the
// fchmod afterwards.
constexpr mode_t PRIVATE_MODE = 0700;

std::error_code os_error(int code) { return {code, std::generic_category()}; }

// A umask that takes the owner's own bits would leave a folder it cannot use.
void set_private_mode(const std::filesystem::path& folder) {
  // O_NOFOLLOW makes a link put where the new folder was fail to open, so the link's target never
  // has its mode changed; any failure here is ignored and leaves mkdir's masked mode.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  ::fchmod(fd, PRIVATE_MODE);
  ::close(fd);
}

}  // namespace

std::error_code make_private_folder(const std::filesystem::path& folder) {
  if (folder.empty()) return os_error(ENOENT);
  if (::mkdir(folder.c_str(), PRIVATE_MODE) == 0) {
    set_private_mode(folder);
    return {};
  }
  // errno is copied at once because the stat, the recursion and the next mkdir would overwrite it.
  const int failure = errno;
  // stat follows links, so a link to a folder counts as one; an existing folder's mode is not
  // touched here.
  if (failure == EEXIST) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return os_error(errno);
    return S_ISDIR(info.st_mode) ? std::error_code{} : os_error(ENOTDIR);
  }
  const std::filesystem::path parent = folder.parent_path();
  // Only a missing parent leads upward. For "/x/y/z" with "/x" absent: z fails ENOENT, y fails
  // ENOENT, x is made, then y, then z.
  if (failure != ENOENT || parent.empty() || parent == folder) return os_error(failure);
  if (std::error_code made = make_private_folder(parent)) return made;
  // Made by another process meanwhile is as good.
  if (::mkdir(folder.c_str(), PRIVATE_MODE) == 0) {
    set_private_mode(folder);
    return {};
  }
  // EEXIST here means another process made it after the failed first mkdir; the second call checks
  // that it is a folder.
  return errno == EEXIST ? make_private_folder(folder) : os_error(errno);
}

std::optional<std::string> narrow_private_folder(const std::filesystem::path& folder) {
  // Without O_NOFOLLOW, a link to a folder is checked and changed at its target; a missing folder
  // gives no line.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::optional<std::string> note;
  // Only the group and others write bits count, so a 0755 folder is left as it is; a failed fstat
  // gives no line.
  if (::fstat(fd, &info) == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    if (info.st_uid != ::geteuid()) {
      note = folder.string() + " can be changed by other users and belongs to another user (uid " +
             std::to_string(info.st_uid) + "), so Orvane cannot make it private";
    } else if (::fchmod(fd, PRIVATE_MODE) != 0) {
      note = folder.string() + " can be changed by other users and could not be made private: " + std::strerror(errno);
    }
  }
  ::close(fd);
  return note;
}

}  // namespace orvane
