/*
 * Folder helpers and PartFile. create opens the folder once and keeps its descriptor, then makes
 * an O_TMPFILE file or an exclusively created temporary entry. publish names it through
 * claim_free_name, by linking the /proc/self/fd path of an unnamed file or by moving the temporary
 * entry without replacing. discard and the destructor close the file and, until it is settled,
 * delete its temporary entry.
 */
#include "documents/document_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "documents/document_claim.h"

namespace orvane::documents {
namespace {

using detail::errno_text;

// An unnamed file is named through its /proc/self/fd entry, the one way to
// link it without special rights.
bool can_link_unnamed_files() {
  // Worked out once per process and then kept.
  static const bool available = ::access("/proc/self/fd", X_OK) == 0;
  return available;
}

// The answers of a file system or kernel without O_TMPFILE.
bool unnamed_files_unsupported(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

}  // namespace

Status create_document_folder(const DocumentFolder& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder.dir, ec);
  if (ec) return make_error("could not create " + folder.dir.string() + ": " + ec.message());
  return {};
}

Result<DocumentFolder> prepare_document_folder(const HomeDirLookup& home) {
  Result<DocumentFolder> folder = resolve_document_folder(home);
  if (!folder) return make_error(folder.error());
  if (Status created = create_document_folder(*folder); !created) return make_error(created.error());
  return folder;
}

std::uint64_t stored_file_size(const std::filesystem::path& path) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  // 0 stands both for an empty file and for a failed lookup.
  return ec ? 0 : static_cast<std::uint64_t>(size);
}

Result<PartFile> PartFile::create(const std::filesystem::path& folder, std::string_view name, TemporaryFiles kind) {
  Result<int> dir_fd = detail::open_folder(folder);
  if (!dir_fd) return make_error(dir_fd.error());
  // Without /proc/self/fd an unnamed file could never be named, so a named entry is used instead.
  if (kind == TemporaryFiles::unnamed_when_possible && can_link_unnamed_files()) {
    const int fd = ::openat(*dir_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) return PartFile(folder, *dir_fd, fd, {});
    const int error = errno;
    // A file system without O_TMPFILE falls through to a named entry; any other failure ends
    // creation and closes the folder.
    if (!unnamed_files_unsupported(error)) {
      ::close(*dir_fd);
      return make_error(errno_text(error));
    }
  }
  int fd = -1;
  // The step leaves the descriptor of its last try in `fd`, which is used only when an entry was
  // made.
  Result<std::string> entry = detail::make_private_entry(name, [&](const std::string& entry_name) {
    fd = ::openat(*dir_fd, entry_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    return fd >= 0 ? 0 : errno;
  });
  if (!entry) {
    ::close(*dir_fd);
    return make_error(entry.error());
  }
  return PartFile(folder, *dir_fd, fd, std::move(*entry));
}

PartFile::PartFile(std::filesystem::path folder, int dir_fd, int fd, std::string temporary_name)
    : folder_(std::move(folder)), dir_fd_(dir_fd), fd_(fd), temporary_name_(std::move(temporary_name)) {}

// The moved-from object is left settled with both descriptors at -1, so its destructor touches
// nothing on disk.
PartFile::PartFile(PartFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      dir_fd_(std::exchange(other.dir_fd_, -1)),
      fd_(std::exchange(other.fd_, -1)),
      temporary_name_(std::move(other.temporary_name_)),
      settled_(std::exchange(other.settled_, true)) {}

PartFile::~PartFile() {
  discard();
  if (dir_fd_ >= 0) ::close(std::exchange(dir_fd_, -1));
}

Status PartFile::write_all(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd_, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return make_error(errno_text(errno));
    }
    // A write that makes no progress would loop forever, so it is reported as an I/O error.
    if (written == 0) return make_error(errno_text(EIO));
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return {};
}

Result<std::filesystem::path> PartFile::publish(std::string_view name) {
  (void)::fsync(fd_);
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  // Step for an unnamed file: link its /proc/self/fd path into the folder, which fails with EEXIST
  // when the candidate exists.
  detail::EntryStep place = [&](const std::string& candidate) {
    return ::linkat(AT_FDCWD, self.c_str(), dir_fd_, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
  };
  if (!temporary_name_.empty()) {
    place = [&](const std::string& candidate) {
      return detail::move_without_replacing(dir_fd_, temporary_name_, dir_fd_, candidate);
    };
  }
  Result<std::filesystem::path> named = detail::claim_free_name(folder_, name, place);
  // On success settled_ stops discard from deleting. On failure, discard below removes a temporary
  // entry, while an unnamed file vanishes when it is closed.
  if (named) settled_ = true;
  discard();
  return named;
}

void PartFile::discard() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  // The descriptor is closed even after publish; only the delete depends on settled_, and it runs
  // at most once.
  if (settled_) return;
  settled_ = true;
  if (!temporary_name_.empty() && dir_fd_ >= 0) (void)::unlinkat(dir_fd_, temporary_name_.c_str(), 0);
}

}  // namespace orvane::documents
