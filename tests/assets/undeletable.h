// A file that cannot be deleted while its guard lives.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/asset_files.h"

namespace orvane::assets::test {

// Writes `content` to the file and pins it, so that deleting it or its
// folder fails: the immutable flag for root (who ignores permissions), else
// a read-only folder.
class Undeletable {
 public:
  explicit Undeletable(const std::filesystem::path& file, const std::string& content = "pinned") : file_(file) {
    testing::write_text_file(file_, content);
    const int fd = ::open(file_.c_str(), O_RDONLY);
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      immutable_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (fd >= 0) ::close(fd);
    if (!immutable_) {
      std::filesystem::permissions(file_.parent_path(),
                                   std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    }
  }
  ~Undeletable() {
    if (immutable_) {
      const int fd = ::open(file_.c_str(), O_RDONLY);
      int flags = 0;
      if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
      }
      if (fd >= 0) ::close(fd);
    } else {
      std::filesystem::permissions(file_.parent_path(), std::filesystem::perms::owner_all);
    }
  }
  Undeletable(const Undeletable&) = delete;
  Undeletable& operator=(const Undeletable&) = delete;

 private:
  std::filesystem::path file_;
  bool immutable_ = false;
};

}  // namespace orvane::assets::test
