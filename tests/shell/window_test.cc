// The WebKitGTK backend in real windows: one Xvfb for the suite, and a fresh
// home and data folder per test for the probe program.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "e2e/wait_until.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

// Starts one Xvfb for the whole suite and points DISPLAY at it; with -displayfd, Xvfb picks a free
// display number and writes it to the pipe.
class XvfbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    // In the child: its own process group, then exec; exit code 127 is reached only if exec fails.
    if (pid_ == 0) {
      ::close(fds[0]);
      ::setpgid(0, 0);
      std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string display;
    // Reads the display number up to the newline; end of file before any digit leaves display
    // empty and fails the setup.
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') display.push_back(c);
    ::close(fds[0]);
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    ::setenv("DISPLAY", (":" + display).c_str(), 1);
  }

  // Sends SIGTERM and reaps the server; does nothing when the fork failed.
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = -1;
};

const auto* const xvfb = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

// exit_status stays -1 unless pclose reports a normal exit; lines holds every output line, parsed
// as JSON or else kept as a string.
struct ProbeRun {
  int exit_status = -1;
  std::vector<json> lines;
};

// Wraps text in single quotes for the shell and writes each ' as '\''; e.g. it's becomes
// 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs the probe with its own HOME and XDG_DATA_HOME; gives its JSON lines.
// `env_extra` holds further env(1) arguments, e.g. "-u DISPLAY"; standard
// error is kept when `with_stderr`.
ProbeRun run_probe(const std::filesystem::path& home, const std::string& data_home, const std::string& mode,
                   const std::string& value = "", const std::string& env_extra = "", bool with_stderr = false) {
  // env gives the probe alone its HOME and XDG_DATA_HOME, NO_AT_BRIDGE=1 keeps it off the
  // accessibility bus, and timeout 300 ends a probe that hangs.
  std::string command = "env " + env_extra + " HOME=" + quoted(home.string()) + " XDG_DATA_HOME=" + quoted(data_home) +
                        " NO_AT_BRIDGE=1 timeout 300 " + std::string(WINDOW_PROBE) + " " + quoted(mode) + " " +
                        quoted(value) + (with_stderr ? " 2>&1" : " 2>/dev/null");
  ProbeRun run;
  // A failed popen gives exit_status -1 and no lines.
  FILE* out = ::popen(command.c_str(), "r");
  if (!out) return run;
  char buffer[65536];
  while (std::fgets(buffer, sizeof buffer, out)) {
    auto line = json::parse(buffer, nullptr, false);
    // Each line keeps its newline; a line that does not parse is kept as a JSON string with that
    // newline, which RunFailsWithoutADisplay compares against.
    run.lines.push_back(line.is_discarded() ? json(buffer) : line);
  }
  int status = ::pclose(out);
  // A probe ended by a signal counts as -1.
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The first line holding `key`; a test failure (with every line) when none does.
json find_line(const ProbeRun& run, const std::string& key) {
  // Every lookup also expects a clean exit.
  EXPECT_EQ(run.exit_status, 0);
  for (const auto& line : run.lines) {
    if (line.is_object() && line.contains(key)) return line;
  }
  ADD_FAILURE() << "no line with " << key << " in " << json(run.lines).dump();
  return json::object();
}

// Like find_line but with no expectations, for lines that must be absent or merely present.
bool has_line(const ProbeRun& run, const std::string& key) {
  for (const auto& line : run.lines) {
    if (line.is_object() && line.contains(key)) return true;
  }
  return false;
}

TEST(ShellWindow, OpensFromTheRecordAndServesSchemeAnswersUnchanged) {
  orvane::testing::TempDir home;
  ProbeRun run = run_probe(home.path(), "", "fetch");
  json report = find_line(run, "status");
  EXPECT_EQ(report["status"], 202);
  EXPECT_EQ(report["statusText"], "Accepted");
  EXPECT_EQ(report["probe"], "first");
  EXPECT_EQ(report["type"], "text/plain");
  EXPECT_EQ(report["body"], "probe body: POST yes ping from main");
  EXPECT_EQ(report["width"], 640);
  EXPECT_EQ(report["height"], 480);
  // The probe's window is 640x480 and titled Orvane probe, with a 2x2 default icon whose first
  // pixel is compared.
  EXPECT_EQ(report["window"],
            (json{{"title", "Orvane probe"}, {"width", 640}, {"height", 480}, {"icon", {2, 2, 10, 20, 30, 255}}}));
  // An unset XDG_DATA_HOME means ~/.local/share.
  EXPECT_EQ(find_line(run, "data_dir")["data_dir"], (home.path() / ".local/share/test.orvane.probe").string());
  EXPECT_EQ(find_line(run, "home_dir")["home_dir"], home.path().string());
  EXPECT_TRUE(has_line(run, "exit"));
}

TEST(ShellWindow, RunFailsWithoutADisplay) {
  orvane::testing::TempDir home;
  // Unsets both display variables and keeps stderr, so the last line is the probe's error message
  // with its newline.
  ProbeRun run = run_probe(home.path(), "", "fetch", "", "-u DISPLAY -u WAYLAND_DISPLAY", true);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.lines.back(),
            "error while running probe: could not initialise the window system: cannot open display "
            "(DISPLAY is not set)\n");
}

TEST(ShellWindow, UiJobsAreRefusedOnceTheWindowClosed) {
  orvane::testing::TempDir home;
  ProbeRun run = run_probe(home.path(), "", "storage-read");
  // storage-read only serves to get a report; the close done by report makes the later post fail.
  EXPECT_EQ(find_line(run, "post_after_close")["post_after_close"], "the window \"main\" and its web view are gone");
  EXPECT_FALSE(has_line(run, "job"));
}

TEST(ShellWindow, LocalStorageOfTheSchemeOriginSurvivesARestart) {
  orvane::testing::TempDir home;
  std::string data_home = (home.path() / "data").string();
  // Both runs share one data home, so the second page sees what the first stored under the
  // scheme's origin.
  ProbeRun first = run_probe(home.path(), data_home, "storage-write", "kept-42");
  EXPECT_EQ(find_line(first, "wrote")["wrote"], "kept-42");
  ProbeRun second = run_probe(home.path(), data_home, "storage-read");
  EXPECT_EQ(find_line(second, "read")["read"], "kept-42");
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(data_home) / "test.orvane.probe/webview/data"));
}

TEST(ShellWindow, BridgeCallsAndEventsRoundTrip) {
  orvane::testing::TempDir home;
  // The invoke mode sends one report with every key; unknown is just the one looked up.
  json report = find_line(run_probe(home.path(), "", "invoke"), "unknown");
  EXPECT_EQ(report["unknown"], "Command nope not found");
  EXPECT_EQ(report["refused"], "plugin:updater|check not allowed. No permission grants it to the window \"main\"");
  EXPECT_EQ(report["bytes"], 4);
  EXPECT_EQ(report["echo"], (json{{"text", "</script>\"\u2028"}}));
  // Lone UTF-16 surrogates in the name or an argument: answered all the same.
  const std::string unreadable = "invalid call: the command name or arguments hold text that is not valid Unicode";
  EXPECT_EQ(report["loneName"], unreadable);
  EXPECT_EQ(report["loneArg"], unreadable);

  // A second run: the listen id the page got must come back in the worker's payload.
  json event = find_line(run_probe(home.path(), "", "events"), "event")["event"];
  ASSERT_TRUE(event.is_object());
  EXPECT_EQ(event["event"], "probe-event");
  EXPECT_EQ(event["payload"]["from"], "worker");
  EXPECT_EQ(event["payload"]["listenId"], event["id"]);
}

// --- WebDriver: a session drives the probe's window through automation ---

int free_port() {
  // Binds port 0 on loopback so the kernel picks a free port, reads it back and closes the socket;
  // returns 0 and fails the test when any step fails.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
  if (fd >= 0) ::close(fd);
  if (!bound) ADD_FAILURE() << "no free loopback port: " << std::strerror(errno);
  // The port may be taken again between this close and the driver binding it.
  return bound ? ntohs(address.sin_port) : 0;
}

// curl's write callback appends each chunk to the string and returns its full size, which tells
// curl the chunk was taken.
size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// One WebDriver request; the answer's "value", or null when the driver did not answer.
json webdriver(const std::string& method, const std::string& url, const json& body = nullptr) {
  CURL* curl = curl_easy_init();
  std::string answer;
  // Only POST sends this body; GET and DELETE send none.
  std::string payload = body.is_null() ? std::string() : body.dump();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (method == "POST") curl_easy_setopt(curl, CURLOPT_POSTFIELDS, payload.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
  CURLcode rc = curl_easy_perform(curl);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  // A transport failure, an answer that is not JSON, or one without "value" all give null.
  if (rc != CURLE_OK) return nullptr;
  auto parsed = json::parse(answer, nullptr, false);
  return parsed.is_object() && parsed.contains("value") ? parsed["value"] : json(nullptr);
}

class WebDriverProcess {
 public:
  // The port is chosen before forking so that the parent knows where to reach the driver.
  explicit WebDriverProcess(const std::filesystem::path& home) : port_(free_port()) {
    pid_ = ::fork();
    // The driver gets its own process group so the destructor can signal it together with anything
    // it started.
    if (pid_ == 0) {
      ::setpgid(0, 0);
      ::setenv("HOME", home.c_str(), 1);
      ::setenv("NO_AT_BRIDGE", "1", 1);
      std::string port = "--port=" + std::to_string(port_);
      ::execlp("WebKitWebDriver", "WebKitWebDriver", port.c_str(), "--host=127.0.0.1", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Polls /status every 50 ms, for up to 60 s, until the driver answers.
    orvane::e2e::wait_until([&] { return !webdriver("GET", base() + "/status").is_null(); }, std::chrono::seconds(60),
                            std::chrono::milliseconds(50));
  }
  // The negative pid sends SIGTERM to the whole group; the driver itself is then reaped.
  ~WebDriverProcess() {
    if (pid_ > 0) {
      ::kill(-pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int port_;
  pid_t pid_ = -1;
};

TEST(ShellAutomation, WebDriverSessionDrivesTheMainWindow) {
  orvane::testing::TempDir home;
  WebDriverProcess driver(home.path());
  // Asks the driver to launch the probe with --automation; the probe skips options, so with no
  // mode it idles.
  json capabilities = {
      {"capabilities",
       {{"alwaysMatch", {{"webkitgtk:browserOptions", {{"binary", WINDOW_PROBE}, {"args", {"--automation"}}}}}}}}};
  json session = webdriver("POST", driver.base() + "/session", capabilities);
  ASSERT_TRUE(session.is_object() && session.contains("sessionId")) << session.dump();
  EXPECT_EQ(session["capabilities"]["browserName"], "Probe");
  std::string url = driver.base() + "/session/" + session["sessionId"].get<std::string>();

  // Navigates to idle mode so the page runs no script of its own and the window stays open.
  webdriver("POST", url + "/url", {{"url", "orvane://localhost/index.html?mode=idle"}});
  json seen = webdriver(
      "POST", url + "/execute/sync",
      {{"script", "return [location.href, typeof window.__ORVANE_BRIDGE__, document.title]"}, {"args", json::array()}});
  EXPECT_EQ(seen, (json{"orvane://localhost/index.html?mode=idle", "object", "probe page"}));
  // The async script's last argument is WebDriver's completion callback; it is given the echo
  // result or a rejection text.
  json echoed =
      webdriver("POST", url + "/execute/async",
                {{"script",
                  "const done = arguments[arguments.length - 1];"
                  "window.__ORVANE_BRIDGE__.invoke('echo', {a: 1}).then(done, (e) => done('rejected: ' + e));"},
                 {"args", json::array()}});
  EXPECT_EQ(echoed, (json{{"a", 1}}));
  // Ends the session before the driver is stopped.
  webdriver("DELETE", url);
}

}  // namespace
