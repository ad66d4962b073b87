/*
 * Gives e2e tests an X display, an isolated profile, and two ways to run a program under
 * WebDriver. DisplayEnvironment fills one process-wide display name before the first test.
 * TestProfile::environment exports that name as DISPLAY, and both start functions refuse to run
 * while it is empty. AppUnderTest lets the driver launch the binary through a new session, while
 * LaunchedProgram runs the binary itself with an inspector address and attaches a session to it.
 * Logs for each test are named after the running test in the output folder.
 */
#include "e2e/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "e2e/display.h"

namespace orvane::e2e {
namespace {

// Outside a running test the name is "suite"; '/' is replaced because the name becomes part of a
// file name.
std::string current_test_name() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (info == nullptr) return "suite";
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  return name;
}

// A function-local static is built on first use, and is destroyed by the environment's TearDown
// when the process owns the display.
std::unique_ptr<VirtualDisplay>& own_display() {
  static std::unique_ptr<VirtualDisplay> display;
  return display;
}

// Empty means no display is available, which the start functions check.
std::string& display_in_use() {
  static std::string name;
  return name;
}

// Before the first test: the display that CTest's keeper holds for every
// test process, or else one of this process's own, stopped after the last.
class DisplayEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // An empty variable counts as unset, and a file whose keeper or socket is gone falls back to a
    // display of this process's own.
    if (const char* file = std::getenv(SHARED_DISPLAY_VARIABLE); file != nullptr && *file != '\0') {
      if (auto shared = shared_display_from_file(file)) {
        display_in_use() = *shared;
        return;
      }
    }
    auto display = VirtualDisplay::start();
    // If this fails, display_in_use stays empty and every later start returns the "no display"
    // error.
    ASSERT_TRUE(display.ok()) << display.error();
    own_display() = std::make_unique<VirtualDisplay>(std::move(display.value()));
    display_in_use() = own_display()->name();
  }
  void TearDown() override {
    // The name is cleared before the server stops, so nothing is handed a display that is going
    // away.
    display_in_use().clear();
    own_display().reset();
  }
};

}  // namespace

::testing::Environment* make_display_environment() { return new DisplayEnvironment; }

std::filesystem::path test_program() { return ORVANE_E2E_PROGRAM; }
std::filesystem::path product_program() { return ORVANE_E2E_PRODUCT; }
std::filesystem::path minibrowser() { return ORVANE_E2E_MINIBROWSER; }

std::filesystem::path web_public_folder() { return ORVANE_E2E_WEB_PUBLIC; }
std::filesystem::path web_dist_folder() { return ORVANE_E2E_WEB_DIST; }

std::filesystem::path output_folder() {
  std::filesystem::path folder = ORVANE_E2E_OUTPUT;
  // The folder is created on each call, so callers can write into it directly.
  std::filesystem::create_directories(folder);
  return folder;
}

const std::string& display_name() { return display_in_use(); }

TestProfile::TestProfile() {
  for (const char* sub : {"home", "data", "config", "cache", "state", "runtime"})
    std::filesystem::create_directories(folder_.path() / sub);
  // Only the owner may use the runtime folder, the mode the XDG base directory spec expects.
  std::filesystem::permissions(folder_.path() / "runtime", std::filesystem::perms::owner_all);
}

Environment TestProfile::environment() const {
  Environment env = current_environment();
  // With WAYLAND_DISPLAY removed and GDK_BACKEND set to x11, GTK uses the test display. The
  // inspector variable is cleared so that only LaunchedProgram::start sets it.
  env.erase("WAYLAND_DISPLAY");
  env.erase("WEBKIT_INSPECTOR_SERVER");
  env["DISPLAY"] = display_name();
  env["GDK_BACKEND"] = "x11";
  env["HOME"] = home().string();
  env["XDG_DATA_HOME"] = data_home().string();
  env["XDG_CONFIG_HOME"] = (folder() / "config").string();
  env["XDG_CACHE_HOME"] = (folder() / "cache").string();
  env["XDG_STATE_HOME"] = (folder() / "state").string();
  env["XDG_RUNTIME_DIR"] = (folder() / "runtime").string();
  // No session bus and no accessibility bus: nothing may start a daemon that outlives the test.
  env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (folder() / "runtime" / "no-bus").string();
  env["NO_AT_BRIDGE"] = "1";
  env.erase("ORVANE_TEST_CONFIG");
  // Per-profile variables are applied last and override every value above.
  for (const auto& [name, value] : variables_) env[name] = value;
  return env;
}

Result<AppUnderTest> AppUnderTest::start(const TestProfile& profile, const std::filesystem::path& binary,
                                         std::vector<std::string> args) {
  if (display_name().empty()) return make_error("no display: the suite's display did not start");
  auto log = output_folder() / (current_test_name() + ".driver.log");
  auto driver = DriverProcess::start(profile.environment(), log);
  if (!driver) return make_error(driver.error());
  AppUnderTest app(std::move(driver.value()), binary.string(), std::move(args));
  // With no session yet, restart only creates one.
  auto started = app.restart();
  if (!started) return make_error(started.error());
  return app;
}

Status AppUnderTest::restart() {
  if (session_) {
    // stop drops the old session even when ending it fails; restart then returns that error and
    // opens no new session.
    auto ended = stop();
    if (!ended) return ended;
  }
  auto session = WebDriverSession::create(driver_.url(), binary_, args_);
  if (!session) return make_error(session.error());
  session_.emplace(std::move(session.value()));
  return {};
}

Status AppUnderTest::stop() {
  if (!session_) return {};
  auto ended = session_->end();
  session_.reset();
  return ended;
}

Result<LaunchedProgram> LaunchedProgram::start(const TestProfile& profile, const std::filesystem::path& binary,
                                               std::vector<std::string> args,
                                               std::chrono::milliseconds attach_timeout) {
  if (display_name().empty()) return make_error("no display: the suite's display did not start");
  auto port = free_loopback_port();
  if (!port) return make_error(port.error());
  // The inspector listens only on loopback, on a port that was free when chosen.
  std::string inspector = "127.0.0.1:" + std::to_string(*port);
  ProcessOptions options;
  options.argv = {binary.string()};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.env = profile.environment();
  options.env["WEBKIT_INSPECTOR_SERVER"] = inspector;
  options.stdout_file = output_folder() / (current_test_name() + ".program.out");
  options.stderr_file = output_folder() / (current_test_name() + ".program.err");
  auto program = ChildProcess::start(options);
  if (!program) return make_error(program.error());
  LaunchedProgram launched(std::move(program.value()), options.stderr_file);

  auto driver =
      DriverProcess::start(profile.environment(), output_folder() / (current_test_name() + ".driver.log"), inspector);
  if (!driver) return make_error(driver.error());
  launched.driver_.emplace(std::move(driver.value()));
  // The inspector server listens only once the program has set up its web context.
  const auto deadline = std::chrono::steady_clock::now() + attach_timeout;
  std::string last_error;
  bool attached = wait_until(
      [&] {
        // Once the program has exited, further attempts are pointless; ending the wait without a
        // session leads to the error below, which includes the program's stderr.
        if (!launched.program_.running()) return true;
        // A slow answer gets the whole remaining time: an attempt given up on
        // may still open its session, and the browser holds only one.
        using std::chrono::milliseconds;
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        // The floor of one second also covers a deadline that has already passed, where left would
        // be zero or negative.
        auto session = WebDriverSession::attach(launched.driver_->url(), std::max(left, milliseconds(1000)));
        if (!session) {
          last_error = session.error();
          return false;
        }
        launched.session_.emplace(std::move(session.value()));
        return true;
      },
      attach_timeout, std::chrono::milliseconds(200));
  // The error shows the last attach error while the program still runs, or its stderr once it has
  // ended.
  if (!attached || !launched.session_)
    return make_error("could not attach to " + binary.string() + ": " +
                      (launched.program_.running() ? last_error : "it ended: " + launched.stderr_text()));
  return launched;
}

Status LaunchedProgram::close_window() {
  if (!session_) return make_error("no session");
  auto closed = session_->close_window();
  (void)session_->end();
  session_.reset();
  return closed;
}

std::optional<ExitStatus> LaunchedProgram::wait_for_exit(std::chrono::milliseconds timeout) {
  return program_.wait_for(timeout);
}

std::string LaunchedProgram::stderr_text() const {
  // The whole stderr file is read as raw bytes; a missing file yields an empty string.
  std::ifstream in(stderr_file_, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace orvane::e2e
