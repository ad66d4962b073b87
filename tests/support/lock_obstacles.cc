/*
 * Builds the list of lock-file obstacles. Each entry holds a name, a function that plants that
 * kind of entry at the lock path, the words a start is expected to report, and, for the dangling
 * link, the file a start would create if it followed the link. The gtest ASSERT macros inside the
 * lambdas return only from the lambda, and the failure is still recorded for the test. Whether the
 * process runs as root is read once here, and it decides both how the unreadable file is planted
 * and which words are expected.
 */
#include "support/lock_obstacles.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

namespace orvane::testing {

namespace fs = std::filesystem;

std::vector<LockObstacle> lock_obstacles() {
  // Root can open a file whatever its mode, so a mode of 0 alone would not block it. The root case
  // hands the file to OTHER_USER instead and expects the ownership words.
  const bool root = ::geteuid() == 0;
  return {
      {"a named pipe", [](const fs::path& lock) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); },
       "is a named pipe, not Orvane's lock file", ""},
      {"a link to a file",
       [](const fs::path& lock) {
         // The target exists, so the link is not dangling; the obstacle is the link itself.
         std::ofstream(lock.parent_path() / "elsewhere") << "kept";
         fs::create_symlink(lock.parent_path() / "elsewhere", lock);
       },
       "is a symbolic link, not Orvane's lock file", ""},
      {"a link to nothing", [](const fs::path& lock) { fs::create_symlink(lock.parent_path() / "missing", lock); },
       "is a symbolic link, not Orvane's lock file", "missing"},
      {"a folder", [](const fs::path& lock) { fs::create_directory(lock); }, "is a folder, not Orvane's lock file", ""},
      {"a socket",
       [](const fs::path& lock) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         // sun_path is a fixed char array. A path as long as it would leave no room for the NUL
         // that strcpy writes, so the case stops here.
         ASSERT_LT(lock.native().size(), sizeof address.sun_path);
         std::strcpy(address.sun_path, lock.c_str());
         // Binding creates the socket file at the path, and closing the descriptor afterwards
         // leaves that file in place.
         ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
         ::close(fd);
       },
       "is a socket, not Orvane's lock file", ""},
      {"an unreadable file",
       [root](const fs::path& lock) {
         std::ofstream(lock) << "";
         ::chmod(lock.c_str(), 0);
         if (root) {
           ASSERT_EQ(::chown(lock.c_str(), OTHER_USER, OTHER_USER), 0);
         }
       },
       root ? "belongs to another user (uid 65534)" : "cannot be opened (Permission denied)", ""},
  };
}

}  // namespace orvane::testing
