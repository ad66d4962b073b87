// A small W3C WebDriver client for WebKitWebDriver, and the driver process.
// Calls block; every failure comes back as the driver's own error text.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "e2e/process.h"

namespace orvane::e2e {

using Json = nlohmann::json;

// One WebKitWebDriver listening on a free loopback port. The browser it
// launches inherits `env` (WebKitWebDriver passes the binary only the
// arguments named in the capabilities, plus WEBKIT_INSPECTOR_SERVER).
class DriverProcess {
 public:
  // With a `target` ("127.0.0.1:<port>"), sessions attach to a program that
  // is already running with WEBKIT_INSPECTOR_SERVER set to that address.
  static Result<DriverProcess> start(const Environment& env, const std::filesystem::path& log_file,
                                     const std::string& target = "");

  const std::string& url() const { return url_; }  // "http://127.0.0.1:<port>"

 private:
  DriverProcess(ChildProcess process, std::string url) : process_(std::move(process)), url_(std::move(url)) {}

  ChildProcess process_;
  std::string url_;
};

// A loopback port that was free a moment ago.
Result<int> free_loopback_port();

// A session id plus element ids are plain texts.
using ElementId = std::string;

class WebDriverSession {
 public:
  // Launches `binary` with `args` through the driver and attaches to its window.
  static Result<WebDriverSession> create(const std::string& driver_url, const std::string& binary,
                                         const std::vector<std::string>& args);
  // Attaches to the program of a driver started with a target.
  static Result<WebDriverSession> attach(const std::string& driver_url, std::chrono::milliseconds timeout);

  WebDriverSession(WebDriverSession&& other) noexcept;
  WebDriverSession& operator=(WebDriverSession&& other) noexcept;
  WebDriverSession(const WebDriverSession&) = delete;
  WebDriverSession& operator=(const WebDriverSession&) = delete;
  ~WebDriverSession();  // ends the session (and with it the program) if still open

  Status navigate(const std::string& url);
  Status refresh();
  Result<std::string> current_url();

  Result<ElementId> find_element(const std::string& css);
  Result<std::vector<ElementId>> find_elements(const std::string& css);
  Result<std::string> element_text(const ElementId& element);
  Result<Json> element_attribute(const ElementId& element, const std::string& name);  // null when absent
  Result<Json> element_property(const ElementId& element, const std::string& name);
  Result<bool> element_displayed(const ElementId& element);
  Status send_keys(const ElementId& element, const std::string& text);
  Status click(const ElementId& element);

  // Runs `script` as a function body with `args` as `arguments`; returns its value.
  Result<Json> execute(const std::string& script, const Json& args = Json::array());
  // The script's last argument is a callback; its argument is the result.
  Result<Json> execute_async(const std::string& script, const Json& args = Json::array());
  // Awaits a promise: `expression` is evaluated in an async function.
  Result<Json> await_script(const std::string& expression, const Json& args = Json::array());
  Status set_script_timeout(std::chrono::milliseconds timeout);
  // Calls one of the program's commands through the page's bridge; a
  // rejection comes back as the command's error text.
  Result<Json> invoke(const std::string& command, const Json& args = Json::object());

  // Resolves once the page has painted a frame, so a screenshot shows it.
  Status wait_for_paint();
  Result<std::vector<std::uint8_t>> screenshot_png();
  Status save_screenshot(const std::filesystem::path& file);

  // Closes the current window, as the user would.
  Status close_window();

  // Ends the session; the driver closes the browser it launched.
  Status end();

 private:
  void end_quietly() noexcept;
  WebDriverSession(std::string base, std::string id) : base_(std::move(base)), id_(std::move(id)) {}
  static Result<WebDriverSession> open(const std::string& driver_url, const Json& capabilities,
                                       std::chrono::milliseconds timeout);
  Result<Json> command(const char* method, const std::string& path, const Json& body = nullptr);
  std::string element_path(const ElementId& element, const std::string& what) const;

  std::string base_;  // "<driver url>/session/<id>"
  std::string id_;
};

// Polls `check` until it returns true or the deadline passes.
template <typename Check>
bool wait_until(Check check, std::chrono::milliseconds timeout,
                std::chrono::milliseconds every = std::chrono::milliseconds(50));

}  // namespace orvane::e2e

#include "e2e/wait_until.h"
