// Child processes of the end-to-end suite: each runs in a process group of its
// own, so stopping it also stops whatever it started (a driver's browser, a
// browser's web processes). Groups still alive when the suite is interrupted
// are killed from the signal handler, and every child dies with the suite
// (parent-death signal), so no display, driver or program outlives a run.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace orvane::e2e {

using Environment = std::map<std::string, std::string>;

// The suite's own environment, as a map to adjust before starting a child.
Environment current_environment();

// The live processes below `root` whose command is `name` (cut to 15
// characters, as the kernel keeps it); processes that ended but are not yet
// reaped are left out.
std::vector<pid_t> descendants_named(pid_t root, const std::string& name);

struct ProcessOptions {
  std::vector<std::string> argv;  // argv[0] is looked up on PATH
  Environment env;
  std::filesystem::path stdout_file;  // empty: /dev/null
  std::filesystem::path stderr_file;  // empty: /dev/null
  std::vector<int> inherit_fds;       // kept open in the child, same numbers
};

struct ExitStatus {
  bool exited = false;  // false: killed by a signal
  int code = -1;        // exit code when `exited`, else the signal number
};

class ChildProcess {
 public:
  static Result<ChildProcess> start(const ProcessOptions& options);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  bool running();
  // Waits for the child to end by itself; nullopt when the deadline passes first.
  std::optional<ExitStatus> wait_for(std::chrono::milliseconds timeout);
  // SIGTERM to the group, SIGKILL after `grace`; returns how the leader ended.
  ExitStatus stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));

 private:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  void reap(int status);

  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
};

struct RunResult {
  ExitStatus status;
  bool timed_out = false;
  std::string stdout_text;
  std::string stderr_text;
};

// Runs a program to its end (killing it after `timeout`) and collects its output.
Result<RunResult> run_program(const std::vector<std::string>& argv, const Environment& env,
                              std::chrono::milliseconds timeout);

}  // namespace orvane::e2e
