// The harness itself, proved against WebKit's own MiniBrowser and a page
// served from loopback, so that a fault in the program under test is never
// mistaken for a fault of the harness.
#include <dirent.h>

#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "e2e/harness.h"
#include "e2e/loopback_server.h"
#include "e2e/png_image.h"

namespace orvane::e2e {
namespace {

using namespace std::chrono_literals;

// Probe page for the harness tests. The input listener keeps only digits and cuts the value to
// four, so the field is rewritten on each keystroke. The button copies the field into #out, and
// #hidden is in the DOM but not displayed.
const char* kFormPage = R"(<!doctype html>
<html><head><title>probe</title></head>
<body style="background:#061a3a;color:#fff;font:24px sans-serif">
<h1 id="title">Probe page</h1>
<input id="field" inputmode="numeric" autocomplete="off">
<button id="go" data-kind="submit">Go</button>
<p id="out"></p>
<p id="hidden" style="display:none">secret</p>
<script>
  const field = document.getElementById('field');
  field.addEventListener('input', () => { field.value = field.value.replace(/\D/g, '').slice(0, 4); });
  document.getElementById('go').addEventListener('click', () => {
    document.getElementById('out').textContent = 'got ' + field.value;
  });
</script>
</body></html>)";

// Processes whose environment names this profile's folder: everything the test started.
int processes_of(const TestProfile& profile) {
  // This is the exact environment entry searched for. A process counts only when one of its
  // NUL-separated entries equals this whole string, not when an entry merely contains it.
  std::string marker = "XDG_RUNTIME_DIR=" + (profile.folder() / "runtime").string();
  int count = 0;
  DIR* proc = ::opendir("/proc");
  // Returns -1 when /proc cannot be listed, so both the > 0 check and the == 0 check fail rather
  // than pass.
  if (proc == nullptr) return -1;
  while (dirent* entry = ::readdir(proc)) {
    std::string name = entry->d_name;
    // Only all-digit names are process folders; entries such as self or sys are skipped.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process that has ended, or whose environ cannot be read, gives an empty text and so is not
    // counted.
    std::ifstream environ("/proc/" + name + "/environ", std::ios::binary);
    std::stringstream text;
    text << environ.rdbuf();
    std::string all = text.str();
    for (size_t start = 0; start < all.size();) {
      size_t end = all.find('\0', start);
      if (end == std::string::npos) end = all.size();
      // compare over [start, end) returns 0 only when that entry has the marker's length and
      // content. An entry whose path is longer than the marker compares nonzero.
      if (all.compare(start, end - start, marker) == 0) ++count;
      // Steps past the NUL. After the last entry, start reaches or exceeds the size and the loop
      // ends.
      start = end + 1;
    }
  }
  ::closedir(proc);
  return count;
}

class HarnessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto app = AppUnderTest::start(profile_, minibrowser());
    ASSERT_TRUE(app.ok()) << app.error();
    app_.emplace(std::move(app.value()));
  }

  WebDriverSession& session() { return app_->session(); }

  // Members are destroyed in reverse order: app_ first, so the program stops while the server
  // still answers and before the profile's folders are removed.
  TestProfile profile_;
  // Serves one page. The server drops the query, so /form.html?x=1 is served as well.
  LoopbackServer server_{{{"/form.html", {"text/html; charset=utf-8", kFormPage}}}};
  std::optional<AppUnderTest> app_;
};

TEST_F(HarnessTest, DrivesAPageThroughTheWindow) {
  ASSERT_TRUE(session().navigate(server_.url("/form.html?x=1")).ok());
  auto url = session().current_url();
  ASSERT_TRUE(url.ok()) << url.error();
  // The reported URL must keep the query exactly as it was navigated to.
  EXPECT_EQ(*url, server_.url("/form.html?x=1"));

  auto title = session().find_element("#title");
  ASSERT_TRUE(title.ok()) << title.error();
  EXPECT_EQ(session().element_text(*title).value(), "Probe page");
  // The two are #out and #hidden; find_elements also counts elements that are not displayed.
  EXPECT_EQ(session().find_elements("p").value().size(), 2u);
  EXPECT_TRUE(session().find_elements("#absent").value().empty());
  // find_elements returns an empty list when nothing matches, but find_element fails.
  EXPECT_FALSE(session().find_element("#absent").ok());

  auto field = session().find_element("#field");
  ASSERT_TRUE(field.ok()) << field.error();
  // The listener rewrites the value per keystroke: 1, 1a→1, 12, 123, 1234, 12345→1234. Both the
  // letter and the fifth digit are dropped.
  ASSERT_TRUE(session().send_keys(*field, "1a2345").ok());
  EXPECT_EQ(session().element_property(*field, "value").value(), "1234");
  EXPECT_EQ(session().element_attribute(*field, "inputmode").value(), "numeric");
  // An attribute the element lacks reads back as JSON null, not as an error.
  EXPECT_TRUE(session().element_attribute(*field, "missing").value().is_null());

  auto go = session().find_element("#go");
  ASSERT_TRUE(go.ok());
  ASSERT_TRUE(session().click(*go).ok());
  EXPECT_EQ(session().element_text(session().find_element("#out").value()).value(), "got 1234");
  EXPECT_TRUE(session().element_displayed(*go).value());
  // #hidden has display:none, so it is found but reported as not displayed.
  EXPECT_FALSE(session().element_displayed(session().find_element("#hidden").value()).value());
}

TEST_F(HarnessTest, RunsScriptsAndAwaitsTheirPromises) {
  ASSERT_TRUE(session().navigate(server_.url("/form.html")).ok());
  struct Case {
    const char* body;
    Json args;
    bool ok;
    Json value;  // the result, or the error text
  };
  // Each case gives a body, its args, the expected success, and the awaited result or error text.
  // A thrown Error yields its message, a rejected plain string yields that string, and undefined
  // comes back as null.
  const Case cases[] = {
      {"return args[0] + args[1];", Json::array({2, 3}), true, 5},
      {"await new Promise((r) => setTimeout(r, 50)); return {k: 'v'};", Json::array(), true, {{"k", "v"}}},
      {"return undefined;", Json::array(), true, nullptr},
      {"throw new Error('refused: ' + args[0]);", Json::array({"x"}), false, "refused: x"},
      {"return Promise.reject('plain text');", Json::array(), false, "plain text"},
  };
  for (const auto& c : cases) {
    auto result = session().await_script(c.body, c.args);
    // On a mismatch in success, prints the returned value or the error text for that body.
    ASSERT_EQ(result.ok(), c.ok) << c.body << ": " << (result.ok() ? result->dump() : result.error());
    if (c.ok)
      EXPECT_EQ(*result, c.value) << c.body;
    else
      EXPECT_EQ(result.error(), c.value.get<std::string>()) << c.body;
  }
  // execute is the synchronous form and reads its arguments through arguments, not args. Local
  // storage works here because the page comes from a real http origin.
  auto sync = session().execute("localStorage.setItem('k', arguments[0]); return localStorage.getItem('k');",
                                Json::array({"stored"}));
  ASSERT_TRUE(sync.ok()) << sync.error();
  EXPECT_EQ(*sync, "stored");
  EXPECT_FALSE(session().execute("throw new Error('boom');").ok());
}

TEST_F(HarnessTest, ScreenshotIsARenderedPng) {
  ASSERT_TRUE(session().navigate(server_.url("/form.html")).ok());
  // Waits for a paint first, so the shot holds the rendered page and not an empty window.
  ASSERT_TRUE(session().wait_for_paint().ok());
  ASSERT_TRUE(session().save_screenshot(output_folder() / "harness-probe.png").ok());
  auto png = session().screenshot_png();
  ASSERT_TRUE(png.ok()) << png.error();
  auto image = decode_png(*png);
  ASSERT_TRUE(image.ok()) << image.error();
  EXPECT_GT(image->width, 100u);
  EXPECT_GT(image->height, 100u);
  // More than one colour shows that the page was drawn rather than a blank fill.
  EXPECT_GT(distinct_colours(*image), 1u);
  // Three bytes are not a PNG, and the decoder must reject them.
  EXPECT_FALSE(decode_png({1, 2, 3}).ok());
}

TEST_F(HarnessTest, StoppingLeavesNothingRunning) {
  ASSERT_TRUE(session().navigate(server_.url("/form.html")).ok());
  // Proves that the marker finds the running processes, so the later == 0 check means something.
  EXPECT_GT(processes_of(profile_), 0);
  // Navigating after the restart shows that the new session works.
  ASSERT_TRUE(app_->restart().ok());
  ASSERT_TRUE(session().navigate(server_.url("/form.html")).ok());
  // Destroying the AppUnderTest stops the program. Its processes may take time to go, hence the
  // wait of up to 60 s, and on failure the message shows how many remain.
  app_.reset();
  EXPECT_TRUE(wait_until([&] { return processes_of(profile_) == 0; }, 60s)) << processes_of(profile_);
}

// What the driver hands to the program: the capabilities' arguments only, and
// its own environment plus the inspector address it attaches through.
TEST(DriverLaunch, ProgramGetsTheGivenArgumentsAndTheProfileEnvironment) {
  TestProfile profile;
  auto log = profile.folder() / "launch.log";
  auto wrapper = profile.folder() / "wrapper.sh";
  // The wrapper writes each argument and the sorted environment to the log, then execs MiniBrowser
  // with the same arguments so the driver still gets a working browser.
  std::ofstream(wrapper) << "#!/bin/sh\n"
                         << "for a in \"$@\"; do echo \"arg=$a\"; done > '" << log.string() << "'\n"
                         << "env | sort >> '" << log.string() << "'\n"
                         << "exec '" << minibrowser().string() << "' \"$@\"\n";
  // owner_all gives the owner read, write and execute, which makes the script runnable.
  std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);

  auto app = AppUnderTest::start(profile, wrapper, {"--automation"});
  ASSERT_TRUE(app.ok()) << app.error();
  std::ifstream in(log);
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  for (std::string line; std::getline(in, line);) {
    // This is a starts-with test, since rfind at position 0 matches only a prefix. Other lines
    // containing '=' are environment entries, split at the first '='.
    if (line.rfind("arg=", 0) == 0)
      args.push_back(line.substr(4));
    else if (auto eq = line.find('='); eq != std::string::npos)
      env[line.substr(0, eq)] = line.substr(eq + 1);
  }
  EXPECT_EQ(args, std::vector<std::string>{"--automation"});
  EXPECT_EQ(env["HOME"], profile.home().string());
  EXPECT_EQ(env["XDG_DATA_HOME"], profile.data_home().string());
  EXPECT_EQ(env["DISPLAY"], display_name());
  // Prefix check. If the variable is missing, env[] yields an empty string and rfind gives npos,
  // so the check fails.
  EXPECT_EQ(env["WEBKIT_INSPECTOR_SERVER"].rfind("127.0.0.1:", 0), 0u) << env["WEBKIT_INSPECTOR_SERVER"];
}

TEST(LaunchedProgram, ClosingTheWindowEndsTheProgramWithItsStatus) {
  TestProfile profile;
  LoopbackServer server{{{"/form.html", {"text/html; charset=utf-8", kFormPage}}}};
  auto launched = LaunchedProgram::start(profile, minibrowser());
  ASSERT_TRUE(launched.ok()) << launched.error();
  ASSERT_TRUE(launched->session().navigate(server.url("/form.html")).ok());
  EXPECT_EQ(launched->session().current_url().value(), server.url("/form.html"));
  ASSERT_TRUE(launched->close_window().ok());
  auto status = launched->wait_for_exit(60s);
  ASSERT_TRUE(status.has_value()) << "the program did not end when its window closed";
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
}

// When a program dies by signal, exited is false and code holds the signal. The sleep outlives its
// 300 ms limit and must be flagged timed_out and ended by SIGTERM. An unstartable program is
// expected to look like an exit with code 127.
TEST(RunProgram, ReportsExitStatusOutputAndTimeout) {
  struct Case {
    std::vector<std::string> argv;
    std::chrono::milliseconds timeout;
    bool timed_out;
    bool exited;
    int code;
    std::string stderr_text;
  };
  const Case cases[] = {
      {{"sh", "-c", "echo fine"}, 10s, false, true, 0, ""},
      {{"sh", "-c", "echo broken >&2; exit 101"}, 10s, false, true, 101, "broken\n"},
      {{"sh", "-c", "kill -KILL $$"}, 10s, false, false, SIGKILL, ""},
      {{"sh", "-c", "sleep 30"}, 300ms, true, false, SIGTERM, ""},
      {{"no-such-program-anywhere"}, 10s, false, true, 127, ""},
  };
  for (const auto& c : cases) {
    auto result = run_program(c.argv, current_environment(), c.timeout);
    ASSERT_TRUE(result.ok()) << result.error();
    // argv.back() names the failing case in the message.
    EXPECT_EQ(result->timed_out, c.timed_out) << c.argv.back();
    EXPECT_EQ(result->status.exited, c.exited) << c.argv.back();
    EXPECT_EQ(result->status.code, c.code) << c.argv.back();
    EXPECT_EQ(result->stderr_text, c.stderr_text) << c.argv.back();
  }
}

}  // namespace
}  // namespace orvane::e2e
