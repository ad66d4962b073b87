// The temporary file a document is written to before it is moved onto its
// final name, and the folder steps the save and the download share. Error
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

// Where a document of the sanitised `name` goes: the resolved folder, created
// with its parents, and the free path in it (not reserved).
struct DocumentTarget {
  DocumentFolder folder;
  std::filesystem::path final_path;
};
Result<DocumentTarget> prepare_document_target(const HomeDirLookup& home, std::string_view name);

// The size of the file at `path` as the file system reports it, 0 when unknown.
std::uint64_t stored_file_size(const std::filesystem::path& path);

// An open temporary file. Dropping it without finish() closes and deletes it.
class PartFile {
 public:
  // Created, or truncated when it exists. The error is the system's text.
  static Result<PartFile> create(const std::filesystem::path& path);

  PartFile(PartFile&& other) noexcept;
  PartFile& operator=(PartFile&&) = delete;
  PartFile(const PartFile&) = delete;
  ~PartFile();

  // Writes all `size` bytes; the error is the system's text.
  Status write_all(const std::uint8_t* data, std::size_t size);
  // Flushes to the disk (a failed flush is ignored), closes and moves the file
  // onto `final_path`. On failure the temporary file is deleted.
  Status finish(const std::filesystem::path& final_path);
  // Closes and deletes the temporary file now (a failed delete is ignored).
  void discard();

 private:
  PartFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  void close();

  std::filesystem::path path_;
  int fd_ = -1;
  bool settled_ = false;
};

}  // namespace orvane::documents
