// The end-to-end harness: a virtual display shared by the tests, a fresh
// home and data folders per test, and the program under test driven through
// WebKitWebDriver.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/result.h"
#include "e2e/process.h"
#include "e2e/webdriver.h"
#include "support/temp_dir.h"

namespace orvane::e2e {

std::filesystem::path test_program();       // the test build of the program (orvane-test)
std::filesystem::path product_program();    // the product build, which refuses automation
std::filesystem::path minibrowser();        // WebKit's own browser, for tests of the harness itself
std::filesystem::path output_folder();      // screenshots and logs; created on first use
std::filesystem::path web_public_folder();  // the front end's static pages in the source tree
std::filesystem::path web_dist_folder();    // the built front end that the program embeds

// The X display shared by the tests: the suite's main registers this
// environment, which before the first test takes the display of CTest's
// keeper (display.h) or starts one for this process.
::testing::Environment* make_display_environment();
const std::string& display_name();

// Own HOME and XDG folders, so that nothing leaks between tests or into the
// user's real folders; everything is removed with the object.
class TestProfile {
 public:
  TestProfile();

  std::filesystem::path home() const { return folder_.path() / "home"; }
  std::filesystem::path data_home() const { return folder_.path() / "data"; }
  std::filesystem::path folder() const { return folder_.path(); }
  // The suite's environment with DISPLAY, HOME and the XDG folders replaced,
  // without the suite's own ORVANE_TEST_CONFIG, and with the variables set here.
  Environment environment() const;
  void set_variable(const std::string& name, const std::string& value) { variables_[name] = value; }

 private:
  testing::TempDir folder_;
  Environment variables_;
};

// A program started by WebKitWebDriver with automation enabled. The driver
// runs with the profile's environment, which the program inherits.
class AppUnderTest {
 public:
  static Result<AppUnderTest> start(const TestProfile& profile, const std::filesystem::path& binary,
                                    std::vector<std::string> args = {"--automation"});

  WebDriverSession& session() { return *session_; }
  // Ends the session (the driver closes the program) and starts the program again.
  Status restart();
  Status stop();

 private:
  AppUnderTest(DriverProcess driver, std::string binary, std::vector<std::string> args)
      : driver_(std::move(driver)), binary_(std::move(binary)), args_(std::move(args)) {}

  DriverProcess driver_;
  std::string binary_;
  std::vector<std::string> args_;
  std::optional<WebDriverSession> session_;
};

// The program started by the test itself, with a driver attached to it
// afterwards through WebKit's inspector server: the test owns the process and
// can read how it ended. Stopped (killed if need be) with the object.
class LaunchedProgram {
 public:
  // Fails when no session could be attached within `attach_timeout`.
  static Result<LaunchedProgram> start(const TestProfile& profile, const std::filesystem::path& binary,
                                       std::vector<std::string> args = {"--automation"},
                                       std::chrono::milliseconds attach_timeout = std::chrono::milliseconds(60000));

  WebDriverSession& session() { return *session_; }
  // Closes the window through the driver and ends the session.
  Status close_window();
  std::optional<ExitStatus> wait_for_exit(std::chrono::milliseconds timeout);
  std::string stderr_text() const;

 private:
  LaunchedProgram(ChildProcess program, std::filesystem::path stderr_file)
      : program_(std::move(program)), stderr_file_(std::move(stderr_file)) {}

  // Declared in stopping order, last first: session, driver, program.
  ChildProcess program_;
  std::filesystem::path stderr_file_;
  std::optional<DriverProcess> driver_;
  std::optional<WebDriverSession> session_;
};

}  // namespace orvane::e2e
