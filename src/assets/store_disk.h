// The asset store's writes whose outcome decides what a later start finds:
// file content, making it durable, and the renames that publish it. The
// system disk calls the kernel; tests put in one that records the order of
// these calls or fails them the way a full or broken disk does.
// Every operation may run on any thread.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

namespace orvane::assets {

class StoreDisk {
 public:
  virtual ~StoreDisk() = default;

  // Writes all of `bytes` at the file's offset.
  virtual std::error_code write(int fd, std::string_view bytes) = 0;
  // fsync(2) of an open file or folder.
  virtual std::error_code sync(int fd) = 0;
  // syncfs(2): everything written to the file system that holds `fd`.
  virtual std::error_code sync_file_system(int fd) = 0;
  // rename(2): replaces a file at `to` in one step.
  virtual std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
};

class SystemDisk : public StoreDisk {
 public:
  std::error_code write(int fd, std::string_view bytes) override;
  std::error_code sync(int fd) override;
  std::error_code sync_file_system(int fd) override;
  std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
};

// The one system disk of the process.
const std::shared_ptr<StoreDisk>& system_disk();

}  // namespace orvane::assets
