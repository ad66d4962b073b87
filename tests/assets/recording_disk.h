// A store disk for tests: every call goes to the system disk and is recorded
// as "<call> <path relative to the store folder>", or fails the way a full
// or broken disk does.
#pragma once

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "assets/store_disk.h"

namespace orvane::assets::test {

class RecordingDisk : public SystemDisk {
 public:
  explicit RecordingDisk(std::filesystem::path root) : root_(std::move(root)) {}

  // From now on every `call` ("write", "sync", "syncfs" or "rename") whose
  // recorded path starts with `path_prefix` fails with `error`.
  void fail(std::string call, std::error_code error, std::string path_prefix = "") {
    std::lock_guard lock(mutex_);
    failure_ = Failure{std::move(call), error, std::move(path_prefix)};
  }

  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }

  std::error_code write(int fd, std::string_view bytes) override {
    // One record per file, however many chunks it takes.
    if (auto failed = record("write", path_of(fd), true)) return *failed;
    return SystemDisk::write(fd, bytes);
  }
  std::error_code sync(int fd) override {
    if (auto failed = record("sync", path_of(fd))) return *failed;
    return SystemDisk::sync(fd);
  }
  std::error_code sync_file_system(int fd) override {
    if (auto failed = record("syncfs", path_of(fd))) return *failed;
    return SystemDisk::sync_file_system(fd);
  }
  std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (auto failed = record("rename", relative(from) + " " + relative(to))) return *failed;
    return SystemDisk::rename(from, to);
  }

 private:
  struct Failure {
    std::string call;
    std::error_code error;
    std::string path_prefix;
  };

  std::string relative(const std::filesystem::path& path) const {
    return path.lexically_relative(root_).generic_string();
  }
  std::string path_of(int fd) const {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::error_code ignored;
    return relative(std::filesystem::read_symlink(link, ignored));
  }

  std::optional<std::error_code> record(const std::string& call, const std::string& path, bool once_per_path = false) {
    std::lock_guard lock(mutex_);
    const std::string line = call + " " + path;
    if (!once_per_path || calls_.empty() || calls_.back() != line) calls_.push_back(line);
    if (failure_ && failure_->call == call && path.starts_with(failure_->path_prefix)) return failure_->error;
    return std::nullopt;
  }

  const std::filesystem::path root_;
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::optional<Failure> failure_;
};

}  // namespace orvane::assets::test
