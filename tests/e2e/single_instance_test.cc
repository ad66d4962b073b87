// One running copy per data folder, with the real program on a display of
// the test's own with a window manager (openbox): a second start on the same
// profile brings the first copy's window forward and ends, a copy that cannot
// answer is reported as running, a killed copy leaves the folder to the next
// start, a restart is not locked out by the copy it replaces, and copies on
// different profiles run side by side. What a user's machine may hold in
// place of the lock stops a start with a text; files where a socket could be
// named and long paths do not stop a hand-over; the program's folders are
// private whatever the umask; a window closed by another X client during
// hand-overs ends the copy cleanly. Windows are counted and the active one
// read with X's own tools.
#include <fcntl.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

#include "e2e/display.h"
#include "e2e/harness.h"
#include "shell/x_window.h"
#include "support/lock_obstacles.h"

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

  ChildProcess start(const TestProfile& profile, const std::string& name, std::vector<std::string> argv = {}) {
    ProcessOptions options;
    options.argv = argv.empty() ? std::vector<std::string>{test_program().string()} : std::move(argv);
    options.env = profile.environment();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string stem = std::string("SingleInstance.") + info->name() + "." + name;
    options.stdout_file = output_folder() / (stem + ".out");
    options.stderr_file = stderr_file(name);
    auto program = ChildProcess::start(options);
    EXPECT_TRUE(program.ok()) << program.error();
    return std::move(program.value());
  }

  static fs::path stderr_file(const std::string& name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return output_folder() / (std::string("SingleInstance.") + info->name() + "." + name + ".err");
  }
  static std::string stderr_of(const std::string& name) {
    std::ifstream file(stderr_file(name));
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  // A profile of its own on the test's display.
  std::unique_ptr<TestProfile> new_profile() {
    auto profile = std::make_unique<TestProfile>();
    profile->set_variable("DISPLAY", display_->name());
    return profile;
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
  EXPECT_EQ(second.stdout_text,
            "Orvane is already running; its window could not be brought forward: it did not answer within 5 s\n");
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

// The folder's real path hashed as the program names its socket: the name a
// socket file for this folder would have.
std::string socket_file_name(const fs::path& data_dir) {
  const std::string real = fs::canonical(data_dir).native();
  unsigned char digest[8];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(real.data()), real.size(), nullptr,
                     0);
  char hex[2 * sizeof digest + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return "orvane-" + std::string(hex) + ".sock";
}

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

using orvane::testing::OTHER_USER;

TEST_F(SingleInstanceTest, WhatStandsInTheLocksPlaceStopsTheStartWithATextAndTouchesNothing) {
  for (const orvane::testing::LockObstacle& obstacle : orvane::testing::lock_obstacles()) {
    SCOPED_TRACE(obstacle.name);
    auto profile = new_profile();
    const fs::path data = profile->data_home() / "cloud.orvane";
    fs::create_directories(data);
    const fs::path lock = data / "instance.lock";
    obstacle.make(lock);
    std::vector<fs::path> before;
    for (const auto& entry : fs::recursive_directory_iterator(profile->folder())) before.push_back(entry.path());

    // A second start meets the same and ends the same way.
    for (int start = 1; start <= 2; ++start) {
      const RunResult run_result = run(*profile);
      EXPECT_TRUE(run_result.status.exited);
      EXPECT_NE(run_result.status.code, 0);
      EXPECT_EQ(run_result.stdout_text, "");
      EXPECT_EQ(run_result.stderr_text, "Orvane cannot start: " + lock.string() + " " + obstacle.said +
                                            ". Remove it and start Orvane again.\n");
    }
    std::vector<fs::path> after;
    for (const auto& entry : fs::recursive_directory_iterator(profile->folder())) after.push_back(entry.path());
    EXPECT_EQ(after, before) << "nothing was made";
    EXPECT_TRUE(windows().empty());
  }
}

// The hand-over's socket has a name that no file takes and no path length
// breaks: with files where a socket named after the folder could sit, and with
// paths longer than a Unix socket path may be, a second start brings the
// first copy's window forward, and the first copy has nothing to report.
TEST_F(SingleInstanceTest, FilesAndLongPathsDoNotStopTheHandOver) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;  // at each place a socket file could be named
    bool long_paths;
  };
  const Case cases[] = {
      {"a regular file", [](const fs::path& at) { std::ofstream(at) << "x"; }, false},
      {"a folder", [](const fs::path& at) { fs::create_directory(at); }, false},
      {"a dangling symbolic link", [](const fs::path& at) { fs::create_symlink(at.parent_path() / "gone", at); },
       false},
      {"paths of 108 bytes or more", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto profile = new_profile();
    fs::path data_home = profile->data_home();
    fs::path runtime = profile->folder() / "runtime";
    if (c.long_paths) {
      data_home = profile->folder() / std::string(100, 'd') / std::string(70, 'h');
      runtime = profile->folder() / std::string(140, 'r');
      fs::create_directories(data_home);
      fs::create_directories(runtime);
      fs::permissions(runtime, fs::perms::owner_all);
      ASSERT_GE(data_home.native().size(), 166u);
      ASSERT_GE(runtime.native().size(), 133u);
      profile->set_variable("XDG_DATA_HOME", data_home.string());
      profile->set_variable("XDG_RUNTIME_DIR", runtime.string());
    }
    const fs::path data = data_home / "cloud.orvane";
    fs::create_directories(data);
    if (c.make) {
      c.make(data / "instance.sock");
      c.make(runtime / socket_file_name(data));
    }

    ChildProcess first = start(*profile, std::string("first.") + c.name);
    const std::string first_window = wait_for_window_of(first.pid());
    ASSERT_FALSE(first_window.empty()) << stderr_of(std::string("first.") + c.name);
    ChildProcess other = start(other_profile_, std::string("other.") + c.name);
    const std::string other_window = wait_for_window_of(other.pid());
    ASSERT_FALSE(other_window.empty());
    ASSERT_TRUE(becomes_active(other_window));

    const RunResult second = run(*profile);
    EXPECT_EQ(second.status.code, 0) << second.stderr_text;
    EXPECT_EQ(second.stdout_text, "");
    EXPECT_TRUE(becomes_active(first_window)) << "the first copy's window was not brought forward";
    EXPECT_EQ(stderr_of(std::string("first.") + c.name).find("cannot bring this window forward"), std::string::npos);
    first.stop();
    other.stop();
  }
}

// Under umask 000 the program's own folders are made 0700; the documents
// folder keeps the umask. Folders found open to others' writes are narrowed
// when this user owns them, and named once on standard error otherwise.
TEST_F(SingleInstanceTest, OwnFoldersArePrivateWhateverTheUmask) {
  const fs::path data = first_profile_.data_home() / "cloud.orvane";
  ChildProcess first =
      start(first_profile_, "first", {"/bin/sh", "-c", "umask 000 && exec \"$0\"", test_program().string()});
  ASSERT_FALSE(wait_for_window_of(first.pid()).empty()) << stderr_of("first");
  for (const fs::path& folder : {data, data / "web-assets", data / "webview"})
    EXPECT_EQ(mode_of(folder), 0700u) << folder;
  EXPECT_EQ(mode_of(first_profile_.home() / "orvane"), 0777u) << "documents keep the umask";
  first.stop();

  const bool root = ::geteuid() == 0;
  fs::create_directories(data / "native-update");
  for (const fs::path& folder : {data, data / "web-assets", data / "webview", data / "native-update"}) {
    fs::permissions(folder, fs::perms::all);
  }
  // Only root can give a folder to another user.
  if (root) {
    ASSERT_EQ(::chown((data / "native-update").c_str(), OTHER_USER, OTHER_USER), 0);
  }
  ChildProcess next = start(first_profile_, "next");
  ASSERT_FALSE(wait_for_window_of(next.pid()).empty()) << stderr_of("next");
  for (const fs::path& folder : {data, data / "web-assets", data / "webview"})
    EXPECT_EQ(mode_of(folder), 0700u) << folder;
  const std::string said = stderr_of("next");
  const std::string note = (data / "native-update").string() +
                           " can be changed by other users and belongs to another user (uid 65534), so Orvane "
                           "cannot make it private\n";
  if (root) {
    EXPECT_EQ(mode_of(data / "native-update"), 0777u);
    const auto at = said.find(note);
    EXPECT_NE(at, std::string::npos) << said;
    EXPECT_EQ(said.find(note, at + 1), std::string::npos) << "said once";
  } else {
    EXPECT_EQ(mode_of(data / "native-update"), 0700u);
  }
  next.stop();
}

// Another X client destroys the window while later starts ask the copy to
// present it: the copy ends as after any close, with no X error. The copy is
// stopped meanwhile, so that it meets the requests and GTK's own work on the
// window after the window is gone and before GDK has read of it.
TEST_F(SingleInstanceTest, WindowDestroyedByAnotherClientDuringHandOversEndsTheCopyCleanly) {
  ChildProcess first = start(first_profile_, "first");
  const std::string first_window = wait_for_window_of(first.pid());
  ASSERT_FALSE(first_window.empty());

  ::kill(first.pid(), SIGSTOP);
  std::vector<ChildProcess> starts;
  for (int i = 0; i < 25; ++i) starts.push_back(start(first_profile_, "start" + std::to_string(i)));
  run_x_tool(env_, {"xdotool", "windowclose", first_window});
  ::kill(first.pid(), SIGCONT);

  const auto ended = first.wait_for(kRunTimeout);
  ASSERT_TRUE(ended.has_value()) << "the copy did not end";
  const std::string said = stderr_of("first");
  EXPECT_TRUE(ended->exited);
  EXPECT_EQ(ended->code, 0) << said;
  EXPECT_EQ(said.find("X Window System error"), std::string::npos) << said;
}

}  // namespace
}  // namespace orvane::e2e
