/*
 * Answers two platform questions: the user's locale, taken from the environment, and whether this
 * executable was installed as an AppImage or by a Debian package. The package check runs
 * dpkg-query and searches its file list for the canonical path of the running executable.
 */
#include "shell/app_info.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <system_error>
#include <vector>

namespace orvane::shell {

std::optional<std::string> user_locale() {
  std::string value;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* set = std::getenv(name);
    if (set && *set) {
      value = set;
      break;
    }
  }
  // The first non-empty variable wins, and its codeset and modifier are cut off. "en_US.UTF-8"
  // gives "en-US", while C, POSIX or no value at all gives none.
  value = value.substr(0, value.find_first_of(".@"));
  if (value.empty() || value == "C" || value == "POSIX") return std::nullopt;
  for (char& c : value) {
    if (c == '_') c = '-';
  }
  return value;
}

namespace {

// The files dpkg-query lists for the package: one per line, each after a space.
std::string package_files(const std::string& package_name, const std::filesystem::path& dpkg_admin) {
  std::vector<std::string> args = {"dpkg-query"};
  // When dpkg_admin is empty, no --admindir argument is passed, so dpkg-query uses its default
  // database.
  if (!dpkg_admin.empty()) args.push_back("--admindir=" + dpkg_admin.string());
  args.insert(args.end(), {"--showformat=${db-fsys:Files}", "--show", "--", package_name});
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  // "no packages found matching" is an answer here, not a fault to show.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, "dpkg-query", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string files;
  if (spawned == 0) {
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(out[0], buffer, sizeof buffer);
      if (got > 0) {
        files.append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        break;
      }
    }
    // The child is reaped after its output is read, with the wait retried on EINTR. A failed spawn
    // returns an empty file list.
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  ::close(out[0]);
  return files;
}

}  // namespace

std::optional<std::string> bundle_kind(const std::string& package_name, const std::filesystem::path& dpkg_admin) {
  const char* appimage = std::getenv("APPIMAGE");
  if (appimage && *appimage) return "appimage";
  std::error_code error;
  auto self = std::filesystem::canonical("/proc/self/exe", error);
  if (error) return std::nullopt;
  std::istringstream files(package_files(package_name, dpkg_admin));
  for (std::string line; std::getline(files, line);) {
    // Only an exact line match counts as installed by the package. The APPIMAGE variable is
    // checked before this and takes precedence.
    if (line == " " + self.string()) return "deb";
  }
  return std::nullopt;
}

}  // namespace orvane::shell
