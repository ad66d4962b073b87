// What a user's machine may hold where the program keeps its lock file, one
// case per kind, and the words with which a start names each after the path.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace orvane::testing {

// A user that tests run as root can give files to.
inline constexpr unsigned OTHER_USER = 65534;

struct LockObstacle {
  std::string name;
  // Puts the obstacle at `lock`; anything it points to goes beside it.
  std::function<void(const std::filesystem::path& lock)> make;
  std::string said;
  // Where a start that followed the link would have made a file.
  std::string made_through_link;
};

// A named pipe, links to a file and to nothing, a folder, a socket, and a
// file the user cannot read (root reads any file: another user's file then).
std::vector<LockObstacle> lock_obstacles();

}  // namespace orvane::testing
