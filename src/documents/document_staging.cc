/*
 * StagedOutput gives a writer a private directory inside the document folder. create opens the
 * folder, makes a uniquely named 0700 directory in it through make_private_entry, and opens that
 * directory without following links. The writer stores its file at file_path_, and publish moves
 * the file into the folder under a free name without replacing an entry. The destructor removes
 * the staging directory with whatever remains in it and closes both descriptors. A move leaves the
 * source with -1 descriptors, so its destructor does nothing.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "documents/document_claim.h"
#include "documents/document_file.h"

namespace orvane::documents {

Result<StagedOutput> StagedOutput::create(const std::filesystem::path& folder, std::string_view name) {
  Result<int> dir_fd = detail::open_folder(folder);
  if (!dir_fd) return make_error(dir_fd.error());
  // The callback reports 0 on success or the errno of a failed mkdirat.
  Result<std::string> staging = detail::make_private_entry(name, [&](const std::string& entry_name) {
    return ::mkdirat(*dir_fd, entry_name.c_str(), 0700) == 0 ? 0 : errno;
  });
  if (!staging) {
    ::close(*dir_fd);
    return make_error(staging.error());
  }
  // O_NOFOLLOW makes the open fail if a symbolic link stands at the staging name.
  const int staging_fd = ::openat(*dir_fd, staging->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (staging_fd < 0) {
    // errno is saved before unlinkat and close, which can overwrite it.
    const int error = errno;
    (void)::unlinkat(*dir_fd, staging->c_str(), AT_REMOVEDIR);
    ::close(*dir_fd);
    return make_error(detail::errno_text(error));
  }
  // Both descriptors now belong to the new object, which closes them.
  return StagedOutput(folder, *dir_fd, staging_fd, std::move(*staging), std::string(name));
}

StagedOutput::StagedOutput(std::filesystem::path folder, int dir_fd, int staging_fd, std::string staging_name,
                           std::string file_name)
    : folder_(std::move(folder)),
      dir_fd_(dir_fd),
      staging_fd_(staging_fd),
      staging_name_(std::move(staging_name)),
      file_name_(std::move(file_name)),
      file_path_(folder_ / staging_name_ / file_name_) {}

StagedOutput::StagedOutput(StagedOutput&& other) noexcept
    : folder_(std::move(other.folder_)),
      dir_fd_(std::exchange(other.dir_fd_, -1)),
      staging_fd_(std::exchange(other.staging_fd_, -1)),
      staging_name_(std::move(other.staging_name_)),
      file_name_(std::move(other.file_name_)),
      file_path_(std::move(other.file_path_)) {}

StagedOutput::~StagedOutput() {
  if (staging_fd_ >= 0) ::close(staging_fd_);
  // Only a moved-from object has no folder descriptor, and it owns no staging directory.
  if (dir_fd_ < 0) return;
  // Whatever the writer left: the file and any temporary file of its own.
  std::error_code ignored;
  // Errors are ignored, so removal never throws from the destructor.
  std::filesystem::remove_all(folder_ / staging_name_, ignored);
  ::close(dir_fd_);
}

Result<std::filesystem::path> StagedOutput::publish(std::string_view name) {
  return detail::claim_free_name(folder_, name, [&](const std::string& candidate) {
    // claim_free_name hands each candidate name to the callback, which moves the file from the
    // staging directory into the folder, relative to the two descriptors.
    return detail::move_without_replacing(staging_fd_, file_name_, dir_fd_, candidate);
  });
}

}  // namespace orvane::documents
