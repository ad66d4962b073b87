// Keeps one virtual display for all e2e test processes of a CTest run.
//   orvane_e2e_display start FILE   starts the keeper and returns once FILE
//                                   names the display
//   orvane_e2e_display stop FILE    ends the keeper, which stops the display
// The keeper ends by itself after two hours, so an interrupted run leaves
// nothing behind for long.
#include <fcntl.h>
#include <unistd.h>
#include <csignal>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "e2e/display.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using orvane::e2e::shared_display_from_file;

constexpr std::time_t kLongestLife = std::time_t{2} * 60 * 60;

[[noreturn]] void keep(const fs::path& file) {
  ::setsid();
  // CTest waits for the output of the test that started the keeper to close.
  const int null = ::open("/dev/null", O_RDWR);
  for (int fd : {0, 1, 2}) ::dup2(null, fd);
  sigset_t stop_signals;
  ::sigemptyset(&stop_signals);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaddset(&stop_signals, sig);
  ::sigprocmask(SIG_BLOCK, &stop_signals, nullptr);
  {
    auto display = orvane::e2e::VirtualDisplay::start();
    if (!display) ::_exit(1);
    const fs::path partial = file.string() + ".partial";
    std::ofstream(partial) << orvane::e2e::shared_display_line(display->name(), ::getpid());
    fs::rename(partial, file);
    const timespec longest{kLongestLife, 0};
    ::sigtimedwait(&stop_signals, nullptr, &longest);
    std::error_code ignored;
    fs::remove(file, ignored);
  }  // the display stops here
  ::_exit(0);
}

int start(const fs::path& file) {
  // A repeated start (ctest --repeat runs the fixture again) keeps the display that is running.
  if (auto name = shared_display_from_file(file)) {
    std::printf("shared display %s\n", name->c_str());
    return 0;
  }
  std::error_code ignored;
  fs::create_directories(file.parent_path(), ignored);
  fs::remove(file, ignored);
  std::fflush(nullptr);
  const pid_t keeper = ::fork();
  if (keeper < 0) return 1;
  if (keeper == 0) keep(file);
  for (auto deadline = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < deadline;) {
    if (auto name = shared_display_from_file(file)) {
      std::printf("shared display %s\n", name->c_str());
      return 0;
    }
    std::this_thread::sleep_for(50ms);
  }
  std::fprintf(stderr, "the display did not start\n");
  return 1;
}

int stop(const fs::path& file) {
  std::ifstream in(file);
  std::string name;
  int pid = 0;
  if (!(in >> name >> pid) || pid <= 0) return 0;
  ::kill(pid, SIGTERM);
  for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
    if (::kill(pid, 0) != 0) return 0;
    std::this_thread::sleep_for(50ms);
  }
  ::kill(pid, SIGKILL);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s start|stop FILE\n", argv[0]);
    return 2;
  }
  const std::string command = argv[1];
  if (command == "start") return start(argv[2]);
  if (command == "stop") return stop(argv[2]);
  std::fprintf(stderr, "unknown command %s\n", argv[1]);
  return 2;
}
