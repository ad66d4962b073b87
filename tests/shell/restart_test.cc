/*
 * Runs the restart probe through the shell with a log path and arguments that need quoting, then
 * checks that the first process exits with status zero. It then polls the log until the restarted
 * process has added its own line. Both lines must carry the same arguments after the pid, and
 * their pids must differ.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/wait_until.h"
#include "support/temp_dir.h"

namespace {

std::vector<std::string> read_lines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ShellRestart, StartsANewProcessWithTheSameArgumentsAndExitsZero) {
  orvane::testing::TempDir dir;
  auto log = dir.path() / "log";
  // The single-quoted 'two words' reaches the probe as one argument, so the logged line shows it
  // unquoted and joined by a space.
  std::string command = std::string(RESTART_PROBE) + " " + log.string() + " --flag 'two words'";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  // The new process writes its line on its own, after the first has exited.
  std::vector<std::string> lines;
  orvane::e2e::wait_until(
      [&] {
        lines = read_lines(log);
        return lines.size() >= 2;
      },
      std::chrono::seconds(60), std::chrono::milliseconds(20));
  // Exactly two lines: the restarted process finds the marker in its environment and must not
  // restart again.
  ASSERT_EQ(lines.size(), 2u);
  auto args_of = [](const std::string& line) { return line.substr(line.find(' ')); };
  auto pid_of = [](const std::string& line) { return line.substr(0, line.find(' ')); };
  EXPECT_EQ(args_of(lines[0]), " " + log.string() + " --flag two words");
  EXPECT_EQ(args_of(lines[1]), args_of(lines[0]));
  EXPECT_NE(pid_of(lines[0]), pid_of(lines[1]));
}

}  // namespace
