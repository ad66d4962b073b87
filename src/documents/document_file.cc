#include "documents/document_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "documents/document_paths.h"

namespace orvane::documents {
namespace {

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

}  // namespace

Status create_document_folder(const DocumentFolder& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder.dir, ec);
  if (ec) return make_error("could not create " + folder.dir.string() + ": " + ec.message());
  return {};
}

Result<DocumentTarget> prepare_document_target(const HomeDirLookup& home, std::string_view name) {
  Result<DocumentFolder> folder = resolve_document_folder(home);
  if (!folder) return make_error(folder.error());
  if (Status created = create_document_folder(*folder); !created) return make_error(created.error());
  std::filesystem::path final_path = unique_document_path(folder->dir, name);
  return DocumentTarget{std::move(*folder), std::move(final_path)};
}

std::uint64_t stored_file_size(const std::filesystem::path& path) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  return ec ? 0 : static_cast<std::uint64_t>(size);
}

Result<PartFile> PartFile::create(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return make_error(errno_text(errno));
  return PartFile(path, fd);
}

PartFile::PartFile(PartFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)), settled_(std::exchange(other.settled_, true)) {}

PartFile::~PartFile() { discard(); }

void PartFile::close() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

Status PartFile::write_all(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd_, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return make_error(errno_text(errno));
    }
    if (written == 0) return make_error(errno_text(EIO));
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return {};
}

Status PartFile::finish(const std::filesystem::path& final_path) {
  (void)::fsync(fd_);
  close();
  // Never onto an existing entry: a name taken since the free-name search
  // (another transfer, or the untested last candidate) is left alone.
  if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, final_path.c_str(), RENAME_NOREPLACE) != 0) {
    const int error = errno;
    std::error_code ec(error, std::generic_category());
    if (error == EINVAL || error == ENOSYS) {
      // A file system without the no-replace form.
      ec.clear();
      std::filesystem::rename(path_, final_path, ec);
    }
    if (ec) {
      discard();
      return make_error(ec.message());
    }
  }
  settled_ = true;
  return {};
}

void PartFile::discard() {
  close();
  if (settled_) return;
  settled_ = true;
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

}  // namespace orvane::documents
