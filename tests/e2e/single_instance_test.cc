// One running copy per data folder, with the real program on a display of
// the test's own with a window manager (openbox): a second start on the same
// profile brings the first copy's window forward and ends, a copy that cannot
// answer is reported as running, a killed copy leaves the folder to the next
// start, a restart is not locked out by the copy it replaces, and copies on
// different profiles run side by side. Windows are counted and the active
// one read with X's own tools.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <csignal>
#include <sstream>

#include <gtest/gtest.h>

#include "e2e/display.h"
#include "e2e/harness.h"
#include "shell/x_window.h"

namespace orvane::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using orvane::testing::run_x_tool;

constexpr auto kWindowTimeout = 60s;
// Ten times the hand-over's own time-out.
constexpr auto kRunTimeout = 60s;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream stream(text);
  for (std::string line; std::getline(stream, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

unsigned long window_number(const std::string& id) { return std::stoul(id, nullptr, 0); }

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(test_program())) GTEST_SKIP() << "the test build of the program is not built yet";
    auto display = VirtualDisplay::start();
    ASSERT_TRUE(display.ok()) << display.error();
    display_.emplace(std::move(display.value()));
    for (TestProfile* profile : {&first_profile_, &other_profile_}) profile->set_variable("DISPLAY", display_->name());
    env_ = first_profile_.environment();

    ProcessOptions options;
    options.argv = {"openbox", "--sm-disable"};
    options.env = env_;
    auto wm = ChildProcess::start(options);
    ASSERT_TRUE(wm.ok()) << wm.error();
    wm_.emplace(std::move(wm.value()));
    ASSERT_TRUE(wait_until(
        [&] {
          return run_x_tool(env_, {"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id #") !=
                 std::string::npos;
        },
        20s, 100ms))
        << "openbox did not start";
  }

  ChildProcess start(const TestProfile& profile, const std::string& name) {
    ProcessOptions options;
    options.argv = {test_program().string()};
    options.env = profile.environment();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string stem = std::string("SingleInstance.") + info->name() + "." + name;
    options.stdout_file = output_folder() / (stem + ".out");
    options.stderr_file = output_folder() / (stem + ".err");
    auto program = ChildProcess::start(options);
    EXPECT_TRUE(program.ok()) << program.error();
    return std::move(program.value());
  }

  // A start that is expected to end by itself: its exit and what it printed.
  RunResult run(const TestProfile& profile) {
    auto result = run_program({test_program().string()}, profile.environment(), kRunTimeout);
    EXPECT_TRUE(result.ok()) << result.error();
    if (!result.ok()) return {};
    EXPECT_FALSE(result->timed_out) << "the start did not end";
    return *result;
  }

  // The program's visible main windows, by X window id.
  std::vector<std::string> windows() {
    return lines_of(run_x_tool(env_, {"xdotool", "search", "--onlyvisible", "--name", "^Orvane$"}));
  }
  std::string pid_of(const std::string& window) {
    auto lines = lines_of(run_x_tool(env_, {"xdotool", "getwindowpid", window}));
    return lines.size() == 1 ? lines.front() : "";
  }
  std::string window_of(pid_t pid) {
    for (const std::string& id : windows()) {
      if (pid_of(id) == std::to_string(pid)) return id;
    }
    return {};
  }
  std::string wait_for_window_of(pid_t pid) {
    std::string id;
    wait_until([&] { return !(id = window_of(pid)).empty(); }, kWindowTimeout, 100ms);
    return id;
  }
  bool active(const std::string& id) {
    const std::string text = run_x_tool(env_, {"xprop", "-root", "_NET_ACTIVE_WINDOW"});
    const auto hash = text.find("# ");
    return hash != std::string::npos && !id.empty() && window_number(text.substr(hash + 2)) == window_number(id);
  }
  bool becomes_active(const std::string& id) {
    return wait_until([&] { return active(id); }, 20s, 100ms);
  }

  static bool lock_is_free(const TestProfile& profile) {
    const fs::path lock = profile.data_home() / "cloud.orvane" / "instance.lock";
    const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
  }

  std::optional<VirtualDisplay> display_;
  std::optional<ChildProcess> wm_;
  TestProfile first_profile_;
  TestProfile other_profile_;
  Environment env_;
};

TEST_F(SingleInstanceTest, SecondStartRaisesTheRunningWindowAndEnds) {
  ChildProcess first = start(first_profile_, "first");
  const std::string first_window = wait_for_window_of(first.pid());
  ASSERT_FALSE(first_window.empty()) << "the first copy showed no window";

  // A copy on another profile runs beside it with a window of its own, and
  // takes the focus; then the first copy's window is minimised.
  ChildProcess other = start(other_profile_, "other");
  const std::string other_window = wait_for_window_of(other.pid());
  ASSERT_FALSE(other_window.empty()) << "a copy on another profile showed no window";
  ASSERT_TRUE(becomes_active(other_window));
  EXPECT_FALSE(lock_is_free(first_profile_));
  EXPECT_FALSE(lock_is_free(other_profile_));
  run_x_tool(env_, {"xdotool", "windowminimize", "--sync", first_window});
  ASSERT_TRUE(wait_until([&] { return window_of(first.pid()).empty(); }, 20s, 100ms));

  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE("second start " + std::to_string(start));
    const RunResult second = run(first_profile_);
    EXPECT_TRUE(second.status.exited);
    EXPECT_EQ(second.status.code, 0) << second.stderr_text;
    EXPECT_EQ(second.stdout_text, "");
    EXPECT_TRUE(becomes_active(first_window)) << "the first copy's window was not brought forward";
    EXPECT_EQ(window_of(first.pid()), first_window);
    EXPECT_EQ(windows().size(), 2u) << "one window per profile";
    run_x_tool(env_, {"xdotool", "windowactivate", "--sync", other_window});
    ASSERT_TRUE(becomes_active(other_window));
  }
  EXPECT_TRUE(first.running());
  EXPECT_TRUE(other.running());
}

TEST_F(SingleInstanceTest, CopyThatCannotAnswerIsReportedAsRunning) {
  ChildProcess first = start(first_profile_, "first");
  const std::string first_window = wait_for_window_of(first.pid());
  ASSERT_FALSE(first_window.empty());

  ::kill(first.pid(), SIGSTOP);
  const RunResult second = run(first_profile_);
  ::kill(first.pid(), SIGCONT);
  EXPECT_TRUE(second.status.exited);
  EXPECT_EQ(second.status.code, 0) << second.stderr_text;
  EXPECT_EQ(second.stdout_text, "Orvane is already running\n");
  EXPECT_EQ(windows(), std::vector<std::string>{first_window});

  // The first copy goes on serving: the next start is handed over.
  const RunResult third = run(first_profile_);
  EXPECT_EQ(third.status.code, 0) << third.stderr_text;
  EXPECT_EQ(third.stdout_text, "");
  EXPECT_TRUE(first.running());
  EXPECT_EQ(windows(), std::vector<std::string>{first_window});
}

TEST_F(SingleInstanceTest, KilledCopyLeavesTheProfileToTheNextStart) {
  ChildProcess first = start(first_profile_, "first");
  ASSERT_FALSE(wait_for_window_of(first.pid()).empty());
  ::kill(first.pid(), SIGKILL);
  ASSERT_TRUE(first.wait_for(20s).has_value());

  ChildProcess next = start(first_profile_, "next");
  const std::string next_window = wait_for_window_of(next.pid());
  ASSERT_FALSE(next_window.empty()) << "the start after a killed copy showed no window";
  EXPECT_FALSE(lock_is_free(first_profile_));
  ASSERT_TRUE(wait_until([&] { return windows().size() == 1; }, 20s, 100ms));

  const RunResult third = run(first_profile_);
  EXPECT_EQ(third.status.code, 0) << third.stderr_text;
  EXPECT_EQ(third.stdout_text, "");
  EXPECT_EQ(windows(), std::vector<std::string>{next_window});
}

// restart_app starts the new process while the old one still holds the lock.
TEST_F(SingleInstanceTest, RestartedProgramTakesOverTheProfile) {
  auto launched = LaunchedProgram::start(first_profile_, test_program());
  ASSERT_TRUE(launched.ok()) << launched.error();
  ASSERT_TRUE(wait_until([&] { return windows().size() == 1; }, kWindowTimeout, 100ms));
  const std::string old_pid = pid_of(windows().front());
  (void)launched->session().invoke("restart_app");
  auto status = launched->wait_for_exit(30s);
  ASSERT_TRUE(status.has_value()) << "the program did not end at its restart";
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0) << launched->stderr_text();

  // X may give the new window the old one's id: it is told apart by its process.
  std::string new_window;
  ASSERT_TRUE(wait_until(
      [&] {
        auto shown = windows();
        new_window = shown.size() == 1 && pid_of(shown.front()) != old_pid ? shown.front() : "";
        return !new_window.empty();
      },
      kWindowTimeout, 100ms))
      << "the restarted program showed no window\n"
      << launched->stderr_text();
  EXPECT_FALSE(lock_is_free(first_profile_));
  const RunResult second = run(first_profile_);
  EXPECT_EQ(second.status.code, 0) << second.stderr_text;
  EXPECT_EQ(second.stdout_text, "");
  EXPECT_EQ(windows(), std::vector<std::string>{new_window});
}

}  // namespace
}  // namespace orvane::e2e
