// A page whose web process is killed at every load, in a real WebKitGTK
// window: after the third loss the shell stops loading it again and shows
// its own page, whose "try again" link brings the page back.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/display.h"
#include "e2e/process.h"
#include "e2e/wait_until.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

TEST(WebProcessLossWindow, APageThatLosesItsProcessAtEveryLoadGivesWayToTheStoppedPage) {
  orvane::testing::TempDir folder;
  auto display = orvane::e2e::VirtualDisplay::start(1280, 1024);
  ASSERT_TRUE(display) << display.error();
  auto env = orvane::e2e::current_environment();
  env["DISPLAY"] = display->name();
  env["HOME"] = folder.path().string();
  env["XDG_DATA_HOME"] = (folder.path() / "data").string();
  env["NO_AT_BRIDGE"] = "1";
  env.erase("WAYLAND_DISPLAY");
  const auto out = folder.path() / "probe.out";
  auto probe = orvane::e2e::ChildProcess::start({{PROCESS_LOSS_PROBE}, env, out, folder.path() / "probe.err", {}});
  ASSERT_TRUE(probe) << probe.error();

  auto lines = [&] {
    std::vector<json> found;
    std::ifstream in(out);
    for (std::string text; std::getline(in, text);) {
      json line = json::parse(text, nullptr, false);
      if (line.is_object()) found.push_back(line);
    }
    return found;
  };
  auto has = [&](const json& wanted) {
    for (const json& line : lines()) {
      if (line == wanted) return true;
    }
    return false;
  };
  auto stopped = [&] {
    for (const json& line : lines()) {
      if (line.contains("stopped")) return line["stopped"];
    }
    return json();
  };

  // Each new web process is up once its page has reported its load.
  for (int load = 1; load <= 3; ++load) {
    ASSERT_TRUE(orvane::e2e::wait_until(
        [&] {
          return has({{"loaded", load}});
        },
        60s, 50ms))
        << "load " << load << " was not reported";
    const auto web_processes = orvane::e2e::descendants_named(probe->pid(), "WebKitWebProcess");
    ASSERT_FALSE(web_processes.empty());
    for (pid_t pid : web_processes) ::kill(pid, SIGKILL);
  }
  ASSERT_TRUE(orvane::e2e::wait_until([&] { return !stopped().is_null(); }, 60s, 50ms))
      << "the stopped page was not shown";
  EXPECT_EQ(stopped(), (json{{"title", "Probe"},
                             {"heading", "The page stopped responding"},
                             {"link", "orvane://localhost/index.html"},
                             {"text", "Try again"}}));
  // Not loaded again by itself; the link brings it back.
  ASSERT_TRUE(orvane::e2e::wait_until([&] { return has({{"loaded", 4}}); }, 60s, 50ms));
  std::vector<json> all = lines();
  auto at = [&](const json& wanted) { return std::find(all.begin(), all.end(), wanted) - all.begin(); };
  EXPECT_LT(at({{"stopped", stopped()}}), at({{"loaded", 4}}));
  EXPECT_FALSE(has({{"loaded", 5}}));
  probe->stop();
}

}  // namespace
