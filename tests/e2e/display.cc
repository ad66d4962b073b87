/*
 * Starts an Xvfb server on a display number the server picks itself, and writes and reads the
 * one-line file through which a keeper shares that display. start hands the pipe's write end to
 * the child and closes its own copy. It then polls the read end for up to 30 seconds until a
 * newline arrives, and wraps the server process and ":<number>" in the returned object.
 * shared_display_line writes the "name pid" line and shared_display_from_file reads it back.
 */
#include "e2e/display.h"

#include <poll.h>
#include <unistd.h>
#include <csignal>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

namespace orvane::e2e {

Result<VirtualDisplay> VirtualDisplay::start(int width, int height) {
  int fds[2];
  if (::pipe(fds) != 0) return make_error("could not make a pipe for Xvfb");
  ProcessOptions options;
  // -displayfd: the server chooses a free display and writes its number to the pipe.
  options.argv = {"Xvfb",      "-displayfd", std::to_string(fds[1]),
                  "-screen",   "0",          std::to_string(width) + "x" + std::to_string(height) + "x24",
                  "-nolisten", "tcp",        "-noreset"};
  options.env = current_environment();
  options.inherit_fds = {fds[1]};
  auto server = ChildProcess::start(options);
  ::close(fds[1]);
  if (!server) {
    ::close(fds[0]);
    return make_error(server.error());
  }

  std::string number;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd wait{fds[0], POLLIN, 0};
    // The 200 ms poll lets the loop re-check the deadline; a timeout or an interrupted poll just
    // tries again.
    if (::poll(&wait, 1, 200) <= 0) continue;
    char buffer[32];
    ssize_t got = ::read(fds[0], buffer, sizeof buffer);
    // End of file (every writer closed) or a read error stops the wait with whatever arrived so
    // far.
    if (got <= 0) break;
    number.append(buffer, static_cast<size_t>(got));
  }
  ::close(fds[0]);
  auto end = number.find('\n');
  // For "12\n", end is 2 and the name becomes ":12"; an empty first line is refused like a missing
  // one.
  if (end == std::string::npos || end == 0) return make_error("Xvfb did not report a display");
  return VirtualDisplay(std::move(server.value()), ":" + number.substr(0, end));
}

std::string shared_display_line(const std::string& name, int keeper_pid) {
  return name + " " + std::to_string(keeper_pid) + "\n";
}

std::optional<std::string> shared_display_from_file(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string name;
  int pid = 0;
  if (!(in >> name >> pid) || name.size() < 2 || name[0] != ':' || pid <= 0) return std::nullopt;
  // Signal 0 only tests that the pid exists and can be signalled.
  if (::kill(pid, 0) != 0) return std::nullopt;
  // ":12" maps to "/tmp/.X11-unix/X12", so a display whose socket is gone is not reused even if
  // its keeper lives.
  if (!std::filesystem::exists("/tmp/.X11-unix/X" + name.substr(1))) return std::nullopt;
  return name;
}

}  // namespace orvane::e2e
