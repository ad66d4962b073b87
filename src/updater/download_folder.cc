/*
 * Makes, holds and cleans up one private, locked folder per download under the downloads root,
 * along with the installer files in it. DownloadFolder::create locks the root, removes folders
 * whose lock nobody holds, makes a randomly named folder, locks it through its descriptor and then
 * unlocks the root. The folder stays locked for the object's life. Files are opened relative to
 * that folder's descriptor, created exclusively and never through a link. InstallerFile writes and
 * reads through its descriptor, and seal followed by confirm_unchanged checks that the path still
 * names the same file.
 */
#include "updater/download_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "common/private_folder.h"

namespace orvane::updater {
namespace {

// Only entries starting with this prefix are treated as download folders by the leftover sweep;
// anything else in the root is left alone.
constexpr std::string_view FOLDER_PREFIX = "download-";

Error system_error(int error_number) { return Error{std::strerror(error_number)}; }

// Closes only a valid descriptor and then sets it to -1, so a second call, or a destructor after a
// move, closes nothing.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// O_NOFOLLOW refuses a symbolic link in place of the folder, and O_DIRECTORY refuses anything that
// is not a folder.
int open_folder_at(int parent_fd, const char* name) {
  return ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Removes the files of an open folder and then the folder's name.
void remove_folder_at(int parent_fd, const std::string& name, int folder_fd) {
  // fdopendir takes over the descriptor it is given, and closedir closes it, so a duplicate is
  // listed while folder_fd stays open for the unlinks.
  const int listing = ::dup(folder_fd);
  if (listing >= 0) {
    if (DIR* dir = ::fdopendir(listing)) {
      while (const dirent* entry = ::readdir(dir)) {
        const std::string_view child = entry->d_name;
        // The self and parent entries are never unlinked.
        if (child == "." || child == "..") continue;
        ::unlinkat(folder_fd, entry->d_name, 0);
      }
      ::closedir(dir);
    } else {
      ::close(listing);
    }
  }
  ::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR);
}

// Folders of earlier downloads whose lock nobody holds any more.
void remove_leftovers(int parent_fd) {
  // The root is listed through a duplicate so that closedir leaves parent_fd open for the caller.
  const int listing = ::dup(parent_fd);
  if (listing < 0) return;
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (!name.starts_with(FOLDER_PREFIX)) continue;
    int folder = open_folder_at(parent_fd, name.c_str());
    if (folder < 0) continue;
    // A folder still locked by a live download fails the non-blocking lock and is skipped; a free
    // lock means its owner is gone, so it is removed while this call holds the lock.
    if (::flock(folder, LOCK_EX | LOCK_NB) == 0) remove_folder_at(parent_fd, name, folder);
    close_fd(folder);
  }
  ::closedir(dir);
}

// "<data_dir>/native-update", made private to this user.
Result<int> open_downloads_root(const std::filesystem::path& data_dir) {
  if (std::error_code error = make_private_folder(data_dir)) return make_error(error.message());
  const std::filesystem::path root = data_dir / DOWNLOADS_FOLDER;
  // An existing root is accepted here; its owner and mode are then checked through the opened
  // descriptor, not by path.
  if (::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) return system_error(errno);
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return system_error(errno);
  struct stat info {};
  // Chained choice: fstat's errno if it fails, EPERM when the root belongs to another user,
  // otherwise 0.
  const int failure = ::fstat(fd, &info) != 0 ? errno : info.st_uid != ::geteuid() ? EPERM : 0;
  if (failure != 0) {
    ::close(fd);
    return system_error(failure);
  }
  // Only the permission bits are compared; a root with mode 0755, for example, is narrowed to 0700
  // through the descriptor.
  if ((info.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
    const int failure = errno;
    ::close(fd);
    return system_error(failure);
  }
  return fd;
}

// 8 random bytes become 16 hex digits plus a terminator, giving names of the form "download-"
// followed by 16 hex digits.
std::string random_folder_name() {
  unsigned char random[8];
  randombytes_buf(random, sizeof random);
  char hex[2 * sizeof random + 1];
  sodium_bin2hex(hex, sizeof hex, random, sizeof random);
  return std::string(FOLDER_PREFIX) + hex;
}

}  // namespace

InstallerFile::InstallerFile(InstallerFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      sealed_(other.sealed_),
      sealed_stat_(other.sealed_stat_) {}

InstallerFile::~InstallerFile() { close_fd(fd_); }

// Loops because write may store fewer bytes than asked; EINTR retries the remaining span, and any
// other error returns with the earlier bytes already written.
Status InstallerFile::append(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return system_error(errno);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

Result<std::uint64_t> InstallerFile::size() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return system_error(errno);
  return static_cast<std::uint64_t>(info.st_size);
}

// pread leaves the descriptor's offset alone, so it does not disturb append; a zero-byte read is
// end of file, so reading 24 bytes from offset 0 of a 10-byte file returns 10.
Result<std::size_t> InstallerFile::read_at(std::uint64_t offset, std::span<std::uint8_t> buffer) const {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const ssize_t read =
        ::pread(fd_, buffer.data() + filled, buffer.size() - filled, static_cast<off_t>(offset + filled));
    if (read < 0) {
      if (errno == EINTR) continue;
      return system_error(errno);
    }
    if (read == 0) break;
    filled += static_cast<std::size_t>(read);
  }
  return filled;
}

// 0400 leaves only the owner's read bit; the stat is taken after the chmod, so the recorded change
// time includes that chmod.
Status InstallerFile::seal() {
  if (::fchmod(fd_, 0400) != 0 || ::fstat(fd_, &sealed_stat_) != 0) return system_error(errno);
  sealed_ = true;
  return {};
}

// lstat does not follow links; an unsealed file, a missing path, a non-regular file, another
// device or inode, a different mode or size, an extra hard link or a newer change time all give
// the same error.
Status InstallerFile::confirm_unchanged() const {
  const Error changed{"the installer file was replaced or changed before it could be handed over"};
  if (!sealed_) return changed;
  struct stat now {};
  if (::lstat(path_.c_str(), &now) != 0) return changed;
  const bool same = S_ISREG(now.st_mode) && now.st_dev == sealed_stat_.st_dev && now.st_ino == sealed_stat_.st_ino &&
                    now.st_mode == sealed_stat_.st_mode && now.st_size == sealed_stat_.st_size && now.st_nlink == 1 &&
                    now.st_ctim.tv_sec == sealed_stat_.st_ctim.tv_sec &&
                    now.st_ctim.tv_nsec == sealed_stat_.st_ctim.tv_nsec;
  if (!same) return changed;
  return {};
}

// libsodium must be initialised before randombytes_buf names the folder.
Result<DownloadFolder> DownloadFolder::create(const std::filesystem::path& data_dir) {
  if (sodium_init() < 0) return make_error("could not initialise libsodium");
  Result<int> root = open_downloads_root(data_dir);
  if (!root) return Error{root.error()};
  int parent = *root;
  // Making a folder and taking its lock happen under the root's lock, so
  // that no other download mistakes a new folder for a leftover.
  if (::flock(parent, LOCK_EX) != 0) {
    const int failure = errno;
    close_fd(parent);
    return system_error(failure);
  }
  remove_leftovers(parent);
  std::string name;
  int failure = EEXIST;
  // Up to 16 names are tried, and a retry happens only on EEXIST; any other mkdirat error ends the
  // loop with that errno.
  for (int attempt = 0; attempt < 16 && failure == EEXIST; ++attempt) {
    name = random_folder_name();
    failure = ::mkdirat(parent, name.c_str(), 0700) == 0 ? 0 : errno;
  }
  int folder = -1;
  if (failure == 0) {
    folder = open_folder_at(parent, name.c_str());
    // On an open or lock failure, errno is kept and the empty folder is removed, so no unlocked
    // new folder remains for a later sweep.
    if (folder < 0 || ::flock(folder, LOCK_EX | LOCK_NB) != 0) {
      failure = errno;
      close_fd(folder);
      ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
    }
  }
  ::flock(parent, LOCK_UN);
  // On success the root descriptor stays open for removing the folder later; on failure it is
  // closed here.
  if (failure != 0) {
    close_fd(parent);
    return system_error(failure);
  }
  return DownloadFolder(parent, folder, name, data_dir / DOWNLOADS_FOLDER / name);
}

DownloadFolder::DownloadFolder(DownloadFolder&& other) noexcept
    : parent_fd_(std::exchange(other.parent_fd_, -1)),
      fd_(std::exchange(other.fd_, -1)),
      name_(std::move(other.name_)),
      path_(std::move(other.path_)),
      kept_(other.kept_) {}

// Removal happens only while this object owns the folder's descriptor and keep was not called; a
// moved-from object has fd_ at -1 and removes nothing.
DownloadFolder::~DownloadFolder() {
  if (fd_ >= 0 && !kept_) remove_folder_at(parent_fd_, name_, fd_);
  close_fd(fd_);
  close_fd(parent_fd_);
}

Result<InstallerFile> DownloadFolder::create_file(std::string_view name) {
  const std::string owned(name);
  // O_CREAT with O_EXCL fails on any existing name, and O_NOFOLLOW fails on a link, so a success
  // is a file created by this call.
  const int fd = ::openat(fd_, owned.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return system_error(errno);
  return InstallerFile(fd, path_ / owned);
}

Status DownloadFolder::rename(InstallerFile& file, std::string_view name) {
  const std::string from = file.path().filename().string();
  const std::string to(name);
  // RENAME_NOREPLACE fails rather than overwrite an existing name; path_ changes only after a
  // successful rename, and the descriptor still names the same file.
  if (::renameat2(fd_, from.c_str(), fd_, to.c_str(), RENAME_NOREPLACE) != 0) return system_error(errno);
  file.path_ = path_ / to;
  return {};
}

// Errors are ignored; the file's descriptor stays open, so its bytes remain readable through it
// until the InstallerFile is destroyed.
void DownloadFolder::remove(const InstallerFile& file) { ::unlinkat(fd_, file.path().filename().c_str(), 0); }

}  // namespace orvane::updater
