// Set-up and inspection of a store folder for the store's tests.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "assets/asset_records.h"
#include "assets/state_file.h"
#include "support/asset_files.h"

namespace orvane::assets::test {

inline ActiveAsset record(std::uint64_t generation, std::optional<std::uint64_t> previous = std::nullopt,
                          std::string shell_version = "1.0.4") {
  const std::string n = std::to_string(generation);
  ActiveAsset made{generation, "Build " + n, "versions/" + n, std::move(shell_version), std::nullopt};
  if (previous) {
    const std::string p = std::to_string(*previous);
    made.previous = PreviousAsset{*previous, "Build " + p, "versions/" + p};
  }
  return made;
}

struct StoreFiles {
  std::filesystem::path root;

  std::filesystem::path file(const std::string& name) const { return root / name; }
  void pack(std::uint64_t generation) const { testing::make_pack(root, "versions/" + std::to_string(generation)); }
  void write(const std::string& name, const ActiveAsset& made) const {
    if (!write_asset_state(file(name), made).ok()) throw std::runtime_error("state write failed");
  }
  void confirm(std::uint64_t generation) const {
    if (!write_confirm_state(file("confirm.json"), ConfirmAsset{generation}).ok()) {
      throw std::runtime_error("state write failed");
    }
  }
  void raw(const std::string& name, const std::string& text) const { testing::write_text_file(file(name), text); }
  std::optional<std::string> text(const std::string& name) const { return testing::read_text_file(file(name)); }

  // Names in `versions`, sorted.
  std::vector<std::string> versions() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root / "versions")) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

// What a test plants where the store writes a file of its own.
enum class Planted { kFile, kLinkToFile, kDanglingLink, kLinkToFolder, kPipe, kSocket, kFolder };

inline const char* planted_name(Planted kind) {
  switch (kind) {
    case Planted::kFile: return "File";
    case Planted::kLinkToFile: return "LinkToFile";
    case Planted::kDanglingLink: return "DanglingLink";
    case Planted::kLinkToFolder: return "LinkToFolder";
    case Planted::kPipe: return "Pipe";
    case Planted::kSocket: return "Socket";
    case Planted::kFolder: return "Folder";
  }
  return "?";
}

inline void PrintTo(Planted kind, std::ostream* os) { *os << planted_name(kind); }

// Plants `kind` at `path`; links point into `outside`, which the test then
// checks for changes (a file "target" holding "outside", a folder "folder").
inline void plant(Planted kind, const std::filesystem::path& path, const std::filesystem::path& outside) {
  namespace fs = std::filesystem;
  fs::create_directories(path.parent_path());
  fs::create_directories(outside / "folder");
  testing::write_text_file(outside / "target", "outside");
  switch (kind) {
    case Planted::kFile: testing::write_text_file(path, "left by an earlier write, longer than any record"); break;
    case Planted::kLinkToFile: fs::create_symlink(outside / "target", path); break;
    case Planted::kDanglingLink: fs::create_symlink(outside / "missing", path); break;
    case Planted::kLinkToFolder: fs::create_directory_symlink(outside / "folder", path); break;
    case Planted::kPipe:
      if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
      break;
    case Planted::kSocket: {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      if (path.native().size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
      std::strcpy(address.sun_path, path.c_str());
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      ::close(fd);
      if (!bound) throw std::runtime_error("bind failed");
      break;
    }
    case Planted::kFolder: fs::create_directories(path); break;
  }
}

// True when nothing outside the store was touched through a planted link.
inline bool outside_untouched(const std::filesystem::path& outside) {
  return testing::read_text_file(outside / "target") == "outside" && std::filesystem::is_empty(outside / "folder") &&
         !std::filesystem::exists(outside / "missing");
}

// Keeps a test from hanging on a pipe: if the guard is still alive after a
// few seconds, it opens the pipe's reading end until it stops, which
// releases a writer blocked in open(2), and notes that it had to.
class PipeGuard {
 public:
  explicit PipeGuard(std::filesystem::path pipe)
      : thread_([this, pipe = std::move(pipe)] {
          std::unique_lock lock(mutex_);
          if (done_cv_.wait_for(lock, std::chrono::seconds(5), [this] { return done_; })) return;
          released_ = true;
          const int fd = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
          done_cv_.wait(lock, [this] { return done_; });
          if (fd >= 0) ::close(fd);
        }) {}
  ~PipeGuard() { stop(); }
  // Ends the guard; true when it had to release a writer.
  bool stop() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    if (thread_.joinable()) thread_.join();
    return released_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  bool released_ = false;
  std::thread thread_;
};

}  // namespace orvane::assets::test
