/*
 * Tests the desktop shortcut commands on this build and the restart_app relaunch. Status is a
 * fixed record and install always fails. The status JSON lists its keys in a set order.
 * restart_app runs through a separate probe program that appends one line per run to a log file,
 * and the test waits until that log shows two runs.
 */
#include "lib/shell_commands.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "call_probe.h"
#include "e2e/wait_until.h"
#include "support/temp_dir.h"

namespace orvane::lib {
namespace {

// Three rounds show that neither call changes what the next call returns.
TEST(DesktopShortcuts, StatusIsTheFixedRecordAndInstallAlwaysRefuses) {
  const shell::AppHandle app = test::detached_app();
  DesktopShortcutStatus expected;
  expected.message = "Desktop shortcuts are only used by the Linux AppImage.";
  for (int call = 0; call < 3; ++call) {
    EXPECT_EQ(desktop_shortcut_status(app), expected);
    Result<DesktopShortcutStatus> installed = desktop_shortcut_install(app);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), "Desktop shortcuts are only available in the Linux AppImage.");
  }
}

TEST(DesktopShortcuts, StatusJsonWritesEveryKeyInOrder) {
  // The null shortcutPath comes out as JSON null, and the quote in the message is escaped.
  DesktopShortcutStatus given{true, true, "/a/b.AppImage", std::nullopt, "m\"x"};
  EXPECT_EQ(
      desktop_shortcut_status_json(given),
      R"({"supported":true,"installed":true,"appimagePath":"/a/b.AppImage","shortcutPath":null,"message":"m\"x"})");
}

// A log that does not exist yet reads as no lines, so the wait below keeps polling.
std::vector<std::string> read_lines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// restart_app through the dispatcher: the process is replaced by a new one
// with the same arguments, exits 0, and the call is never answered.
TEST(RestartApp, RelaunchesWithTheSameArgumentsAndNeverAnswers) {
  testing::TempDir dir;
  const auto log = dir.path() / "log";
  // The shell passes 'two words' as one argument; the log then shows it with a plain space.
  const std::string command = std::string(RESTART_APP_PROBE) + " " + log.string() + " --flag 'two words'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  // The second instance runs on its own after the first has exited.
  std::vector<std::string> lines;
  // Polls every 20 ms for up to 60 s, since the relaunched run writes its line after the first run
  // has exited.
  orvane::e2e::wait_until(
      [&] {
        lines = read_lines(log);
        return lines.size() >= 2;
      },
      std::chrono::seconds(60), std::chrono::milliseconds(20));
  ASSERT_EQ(lines.size(), 2u);
  // Keeps everything from the first space on, the space included, so both runs are compared on
  // their arguments alone.
  auto args_of = [](const std::string& line) { return line.substr(line.find(' ')); };
  EXPECT_EQ(args_of(lines[0]), " " + log.string() + " --flag two words");
  EXPECT_EQ(args_of(lines[1]), args_of(lines[0]));
  // The first words of the two lines differ, so the two lines come from separate runs.
  EXPECT_NE(lines[0].substr(0, lines[0].find(' ')), lines[1].substr(0, lines[1].find(' ')));
}

}  // namespace
}  // namespace orvane::lib
