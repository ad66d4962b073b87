// Where a document is written before it gets its name, and the folder steps
// the document commands share. A document is always written privately (a
// file or folder made anew for this one call, never an entry found on disk)
// and named only when it is complete: the free-name search and the final
// link or move are one step that never replaces an existing entry. Error
// texts are the system's own; callers add their step's words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"
#include "documents/document_folder.h"

namespace orvane::documents {

// Creates the folder with every missing parent: "could not create {dir}: {cause}".
Status create_document_folder(const DocumentFolder& folder);

// The resolved documents folder, created with its parents.
Result<DocumentFolder> prepare_document_folder(const HomeDirLookup& home);

// The size of the file at `path` as the file system reports it, 0 when unknown.
std::uint64_t stored_file_size(const std::filesystem::path& path);

// How a PartFile is made.
enum class TemporaryFiles {
  // Without a name (O_TMPFILE) where the file system allows it: nothing is
  // seen in the folder, and nothing is left behind by a process that dies.
  unnamed_when_possible,
  // Always under a fresh temporary name (what file systems without O_TMPFILE get).
  named,
};

// A document being written. Dropping it unpublished closes and deletes it.
class PartFile {
 public:
  // A new private file in `folder` for a document to be called `name`. A
  // named one is ".{name}.{unique}.part", created exclusively, so that no
  // link, pipe or file found at a path is ever opened.
  static Result<PartFile> create(const std::filesystem::path& folder, std::string_view name,
                                 TemporaryFiles kind = TemporaryFiles::unnamed_when_possible);

  PartFile(PartFile&& other) noexcept;
  PartFile& operator=(PartFile&&) = delete;
  PartFile(const PartFile&) = delete;
  ~PartFile();

  // Writes all `size` bytes.
  Status write_all(const std::uint8_t* data, std::size_t size);
  // Flushes the file to the disk (a failed flush is ignored) and gives it its
  // name in the folder: `name`, or the next free one of the free-name search
  // when it is taken. On failure the file is deleted.
  Result<std::filesystem::path> publish(std::string_view name);
  // Closes and deletes the file now (a failed delete is ignored).
  void discard();

 private:
  PartFile(std::filesystem::path folder, int dir_fd, int fd, std::string temporary_name);

  std::filesystem::path folder_;
  int dir_fd_ = -1;
  int fd_ = -1;
  std::string temporary_name_;  // empty for an unnamed file
  bool settled_ = false;
};

// A private folder in the documents folder for a file that someone else (the
// web engine) writes by its path. Made anew, readable by this user only, and
// removed with everything in it when dropped.
class StagedOutput {
 public:
  static Result<StagedOutput> create(const std::filesystem::path& folder, std::string_view name);

  StagedOutput(StagedOutput&& other) noexcept;
  StagedOutput& operator=(StagedOutput&&) = delete;
  StagedOutput(const StagedOutput&) = delete;
  ~StagedOutput();

  // Where the writer puts the file.
  const std::filesystem::path& file_path() const { return file_path_; }
  // Moves the written file into the folder under `name`, or the next free
  // name of the free-name search when it is taken.
  Result<std::filesystem::path> publish(std::string_view name);

 private:
  StagedOutput(std::filesystem::path folder, int dir_fd, int staging_fd, std::string staging_name,
               std::string file_name);

  std::filesystem::path folder_;
  int dir_fd_ = -1;
  int staging_fd_ = -1;
  std::string staging_name_;
  std::string file_name_;
  std::filesystem::path file_path_;
};

}  // namespace orvane::documents
