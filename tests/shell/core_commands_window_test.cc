// The shell's app, path, window and web-view commands in a real window under
// a private Xvfb with a window manager (openbox): each command is called from
// the page through the bridge, and its answer and its effect are checked
// against what X shows any other program (xwininfo, xprop).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/harness.h"
#include "e2e/loopback_server.h"
#include "e2e/png_image.h"
#include "probe_page.h"
#include "x_window.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using orvane::e2e::wait_until;
using orvane::testing::XGeometry;
using orvane::testing::XWindow;
using namespace std::chrono_literals;

// Registered during static initialisation, so the display is up before any test in this file runs.
const auto* const display = ::testing::AddGlobalTestEnvironment(orvane::e2e::make_display_environment());

class CoreCommandsWindow : public ::testing::Test {
 protected:
  // LANG is set and the two stronger variables are cleared so that core:app|locale answers de-DE.
  // The user-dirs file is written before the profile environment is taken. The window manager is
  // started before the probe so the probe's window gets framed. The wait requires four frame
  // extents and a viewable window before any test begins.
  void SetUp() override {
    ::setenv("LANG", "de_DE.UTF-8", 1);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    write_user_dirs();
    env_ = profile_.environment();
    start_window_manager();
    auto program = orvane::e2e::AppUnderTest::start(profile_, CORE_COMMANDS_PROBE);
    ASSERT_TRUE(program) << program.error();
    program_.emplace(std::move(program.value()));
    ASSERT_TRUE(wait_until(
        [&] {
          // The window is looked up again on every poll, because it may not exist yet.
          window_ = XWindow::find(env_, "Orvane probe");
          return window_ && window_->frame_extents().size() == 4 && window_->geometry() &&
                 window_->geometry()->viewable;
        },
        60s, 100ms))
        << "the probe's window did not appear framed on the display";
  }

  // Writes an XDG user-dirs file into the profile's config folder. Its Papers and Incoming folders
  // are what the document and download lookups must answer.
  void write_user_dirs() {
    fs::path config = profile_.folder() / "config";
    std::ofstream(config / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n"
                                                "XDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\n";
  }

  // openbox runs without a session manager. It is ready once the root window has
  // _NET_SUPPORTING_WM_CHECK, which xprop prints as a window id.
  void start_window_manager() {
    orvane::e2e::ProcessOptions options;
    options.argv = {"openbox", "--sm-disable"};
    options.env = env_;
    auto wm = orvane::e2e::ChildProcess::start(options);
    ASSERT_TRUE(wm) << wm.error();
    wm_.emplace(std::move(wm.value()));
    ASSERT_TRUE(wait_until(
        [&] {
          return orvane::testing::run_x_tool(env_, {"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"})
                     .find("window id #") != std::string::npos;
        },
        60s, 100ms))
        << "openbox did not start";
  }

  // A command through the page's bridge; a rejection becomes {"rejected": text}.
  json call(const std::string& command, const json& args = json::object()) {
    // Calls go through the page session, so a refusal arrives as the error of the result.
    auto answer = program_->session().invoke(command, args);
    return answer ? *answer : json{{"rejected", answer.error()}};
  }

  json script(const std::string& body) {
    auto answer = program_->session().await_script(body);
    return answer ? *answer : json{{"rejected", answer.error()}};
  }

  // A missing geometry fails the test but still returns a zeroed value, so polling lambdas can
  // keep comparing.
  XGeometry geometry() {
    auto seen = window_->geometry();
    EXPECT_TRUE(seen);
    return seen.value_or(XGeometry{});
  }

  // Polls until the window manager shows the change.
  bool eventually(const std::function<bool()>& check) { return wait_until(check, 60s, 100ms); }

  orvane::e2e::TestProfile profile_;
  orvane::e2e::Environment env_;
  std::optional<orvane::e2e::ChildProcess> wm_;
  // Held in optionals because SetUp creates them after construction and may stop at an assertion
  // before then.
  std::optional<orvane::e2e::AppUnderTest> program_;
  std::optional<XWindow> window_;
};

// These helpers build the exact json shapes that the position and size commands answer.
json position(int x, int y) { return {{"x", x}, {"y", y}}; }
json size(int width, int height) { return {{"width", width}, {"height", height}}; }

TEST_F(CoreCommandsWindow, WindowQueriesAnswerWhatXShows) {
  XGeometry inner = geometry();
  std::vector<int> frame = window_->frame_extents();  // left, right, top, bottom
  EXPECT_EQ(inner.width, 640);
  EXPECT_EQ(inner.height, 480);
  // Inner position is the client area's origin on the root window.
  EXPECT_EQ(call("core:window|inner_position"), position(inner.x, inner.y));
  EXPECT_EQ(call("core:window|inner_size"), size(inner.width, inner.height));
  // Outer values include the frame. For example, an inner origin of (10, 30) with a left extent of
  // 1 and a top extent of 20 gives an outer origin of (9, 10). The outer size adds both sides of
  // each axis.
  EXPECT_EQ(call("core:window|outer_position"), position(inner.x - frame[0], inner.y - frame[2]));
  EXPECT_EQ(call("core:window|outer_size"),
            size(inner.width + frame[0] + frame[1], inner.height + frame[2] + frame[3]));
  EXPECT_EQ(call("core:window|scale_factor"), 1.0);
  EXPECT_EQ(call("core:window|title"), window_->name());

  struct Flag {
    std::string command;
    bool expected;
  };
  // Whether the window is active is read once, so the focus flag and the assertion agree.
  const bool active = window_->active();
  ASSERT_TRUE(active) << "openbox focuses a new window";
  // Each flag is compared with the matching _NET_WM_STATE atom that X shows. is_decorated is true
  // when the frame has a top extent.
  for (const Flag& flag : std::vector<Flag>{
           {"is_fullscreen", window_->has_state("_NET_WM_STATE_FULLSCREEN")},
           {"is_minimized", window_->has_state("_NET_WM_STATE_HIDDEN")},
           {"is_maximized", window_->has_state("_NET_WM_STATE_MAXIMIZED_VERT")},
           {"is_always_on_top", window_->has_state("_NET_WM_STATE_ABOVE")},
           {"is_always_on_bottom", window_->has_state("_NET_WM_STATE_BELOW")},
           {"is_focused", active},
           {"is_decorated", frame[2] > 0},
           {"is_visible", inner.viewable},
           {"is_resizable", true},
           {"is_maximizable", true},
           {"is_minimizable", true},
           {"is_closable", true},
           {"is_enabled", true},
           {"is_content_protected", false},
       }) {
    EXPECT_EQ(call("core:window|" + flag.command), flag.expected) << flag.command;
  }
  EXPECT_EQ(call("core:window|get_all_windows"), json::array({"main"}));
  EXPECT_EQ(call("core:window|theme"), "light");
  EXPECT_EQ(call("core:window|title", {{"label", "nope"}}),
            (json{{"rejected", "no open window is labelled \"nope\""}}));

  // The screen is Xvfb's one monitor, named "screen" by its RandR output.
  XGeometry screen = orvane::testing::screen_geometry(env_).value_or(XGeometry{});
  // The expected work area is the whole screen, at scale 1.
  json monitor = {{"name", "screen"},
                  {"size", size(screen.width, screen.height)},
                  {"position", position(0, 0)},
                  {"workArea", {{"position", position(0, 0)}, {"size", size(screen.width, screen.height)}}},
                  {"scaleFactor", 1.0}};
  EXPECT_EQ(call("core:window|available_monitors"), json::array({monitor}));
  EXPECT_EQ(call("core:window|current_monitor"), monitor);
  EXPECT_EQ(call("core:window|primary_monitor"), monitor);
  // A fractional coordinate is accepted for the monitor lookup.
  EXPECT_EQ(call("core:window|monitor_from_point", {{"x", 10}, {"y", 20.5}}), monitor);
  // Pixel columns run from 0 to width - 1, so x equal to the width is just off the screen and no
  // monitor is answered.
  EXPECT_EQ(call("core:window|monitor_from_point", {{"x", screen.width}, {"y", 0}}), nullptr);

  // The pointer is moved outside the page. The answer is polled because X applies the move
  // asynchronously.
  orvane::testing::run_x_tool(env_, {"xdotool", "mousemove", "333", "222"});
  EXPECT_TRUE(eventually([&] { return call("core:window|cursor_position") == position(333, 222); }))
      << call("core:window|cursor_position");

  // The one granted change: maximising as a title bar's double click does, and back.
  EXPECT_EQ(call("core:window|internal_toggle_maximize"), nullptr);
  // The state is checked first as X shows it, then through the shell's own answer, both polled
  // because the window manager acts asynchronously.
  EXPECT_TRUE(eventually([&] { return window_->has_state("_NET_WM_STATE_MAXIMIZED_HORZ"); }));
  EXPECT_TRUE(eventually([&] { return call("core:window|is_maximized") == true; }));
  EXPECT_EQ(call("core:window|internal_toggle_maximize"), nullptr);
  EXPECT_TRUE(eventually([&] { return !window_->has_state("_NET_WM_STATE_MAXIMIZED_HORZ"); }));
  EXPECT_TRUE(eventually([&] { return call("core:window|is_maximized") == false; }));
}

TEST_F(CoreCommandsWindow, WindowChangesHappenToTheRealWindow) {
  // The non-ASCII check mark must survive as UTF-8 into the window name that X reports.
  EXPECT_EQ(call("core:window|set_title", {{"title", "Renamed \u2713"}}), nullptr);
  EXPECT_TRUE(eventually([&] { return window_->name() == "Renamed \u2713"; })) << window_->name();
  EXPECT_EQ(call("core:window|title"), "Renamed \u2713");

  // A fractional height is accepted: 500.4 ends up as 500.
  EXPECT_EQ(call("core:window|set_size", {{"width", 700}, {"height", 500.4}}), nullptr);
  EXPECT_TRUE(eventually([&] { return geometry().width == 700 && geometry().height == 500; }));
  EXPECT_EQ(call("core:window|inner_size"), size(700, 500));
  // The window's smallest size holds.
  EXPECT_EQ(call("core:window|set_size", {{"width", 100}, {"height", 100}}), nullptr);
  // A request below the minimum leaves the window at 320 by 240.
  EXPECT_TRUE(eventually([&] { return geometry().width == 320 && geometry().height == 240; }));

  // set_position places the outer frame. The client area lands at (100 + left, 80 + top), which is
  // why the frame is read to build the expectation.
  EXPECT_EQ(call("core:window|set_position", {{"x", 100}, {"y", 80}}), nullptr);
  std::vector<int> frame = window_->frame_extents();
  EXPECT_TRUE(eventually([&] { return geometry().x == 100 + frame[0] && geometry().y == 80 + frame[2]; }));
  EXPECT_EQ(call("core:window|outer_position"), position(100, 80));

  EXPECT_EQ(call("core:window|maximize"), nullptr);
  EXPECT_TRUE(eventually([&] { return window_->has_state("_NET_WM_STATE_MAXIMIZED_VERT"); }));

  // Fullscreen must cover the whole screen geometry, not only set the state atom.
  EXPECT_EQ(call("core:window|set_fullscreen", {{"fullscreen", true}}), nullptr);
  XGeometry screen = orvane::testing::screen_geometry(env_).value_or(XGeometry{});
  EXPECT_TRUE(eventually([&] {
    return window_->has_state("_NET_WM_STATE_FULLSCREEN") && geometry().width == screen.width &&
           geometry().height == screen.height;
  }));
  EXPECT_TRUE(eventually([&] { return call("core:window|is_fullscreen") == true; }));
  EXPECT_EQ(call("core:window|set_fullscreen", {{"fullscreen", false}}), nullptr);
  EXPECT_TRUE(eventually([&] { return !window_->has_state("_NET_WM_STATE_FULLSCREEN"); }));

  // Minimising must both hide the window and take focus from it. set_focus reverses both.
  EXPECT_EQ(call("core:window|minimize"), nullptr);
  EXPECT_TRUE(eventually([&] { return window_->has_state("_NET_WM_STATE_HIDDEN") && !window_->active(); }));
  EXPECT_TRUE(eventually([&] { return call("core:window|is_minimized") == true; }));
  EXPECT_EQ(call("core:window|is_focused"), false);
  EXPECT_EQ(call("core:window|set_focus"), nullptr);
  EXPECT_TRUE(eventually([&] { return !window_->has_state("_NET_WM_STATE_HIDDEN") && window_->active(); }));
  EXPECT_TRUE(eventually([&] { return call("core:window|is_focused") == true; }));

  // Bad arguments change nothing.
  EXPECT_EQ(call("core:window|set_size", {{"width", 0}, {"height", 10}}),
            (json{{"rejected", "invalid args `width` for command `set_size`: expected a number above 0"}}));
  // These argument refusals come back from the real window, and the window is not changed by them.
  EXPECT_EQ(call("core:window|set_fullscreen"),
            (json{{"rejected",
                   "invalid args `fullscreen` for command `set_fullscreen`: command set_fullscreen "
                   "missing required key fullscreen"}}));

  // The window goes from the screen (the page's own call is not answered: its page went with it).
  (void)program_->session().invoke("core:window|close");
  // The close call's answer is discarded because its page is destroyed with the window. Success is
  // judged by the renamed window vanishing from X.
  EXPECT_TRUE(eventually([&] { return !XWindow::find(env_, "Renamed \u2713"); }));
}

TEST_F(CoreCommandsWindow, WebViewFillsItsWindowAndZooms) {
  XGeometry inner = geometry();
  EXPECT_EQ(call("core:webview|get_all_webviews"), json::array({{{"label", "main"}, {"windowLabel", "main"}}}));
  // The web view sits at the window's origin and matches its inner size. At scale 1, the page's
  // CSS viewport equals those pixels too.
  EXPECT_EQ(call("core:webview|webview_position"), position(0, 0));
  EXPECT_EQ(call("core:webview|webview_size"), size(inner.width, inner.height));
  EXPECT_EQ(script("return [window.innerWidth, window.innerHeight];"), json::array({inner.width, inner.height}));

  // Zoom 2 halves the CSS viewport, so for example 640 pixels read as 320 CSS pixels.
  EXPECT_EQ(call("core:webview|set_webview_zoom", {{"value", 2}}), nullptr);
  EXPECT_TRUE(eventually([&] { return script("return window.innerWidth;") == inner.width / 2; }));
  // A negative zoom is refused with the same text as zero.
  EXPECT_EQ(call("core:webview|set_webview_zoom", {{"value", -1}}),
            (json{{"rejected", "invalid args `value` for command `set_webview_zoom`: expected a number above 0"}}));

  // The inspector opens in a window of its own and closes again.
  auto inspectors = [&] {
    // Any output means at least one window titled Web Inspector was found.
    return orvane::testing::run_x_tool(env_, {"xdotool", "search", "--name", "Web Inspector"}).size();
  };
  // The inspector starts a web process of its own: slow on a busy machine.
  EXPECT_EQ(call("core:webview|internal_toggle_devtools"), nullptr);
  EXPECT_TRUE(wait_until([&] { return inspectors() > 0; }, 60s, 200ms));
  EXPECT_EQ(call("core:webview|internal_toggle_devtools"), nullptr);
  EXPECT_TRUE(wait_until([&] { return inspectors() == 0; }, 60s, 200ms));
}

TEST_F(CoreCommandsWindow, DevtoolsTogglesInFlightLeaveAtMostOneInspector) {
  auto inspectors = [&] {
    // xdotool prints one window id per line, so the newline count is the number of inspector
    // windows.
    std::string ids = orvane::testing::run_x_tool(env_, {"xdotool", "search", "--name", "Web Inspector"});
    return std::count(ids.begin(), ids.end(), '\n');
  };
  // Each toggle answers once the inspector is as it and those before it want it.
  EXPECT_EQ(script("const toggles = [];"
                   "for (let i = 0; i < 100; i++) {"
                   "  toggles.push(window.__ORVANE_BRIDGE__.invoke('core:webview|internal_toggle_devtools'));"
                   "}"
                   "return (await Promise.all(toggles)).length;"),
            100);
  // The 100 toggles are an even count, so once all have answered no inspector must remain, and
  // never more than one at a time.
  EXPECT_TRUE(eventually([&] { return inspectors() == 0; })) << inspectors() << " inspector windows are open";
  EXPECT_EQ(call("core:webview|internal_toggle_devtools"), nullptr);
  EXPECT_TRUE(wait_until([&] { return inspectors() == 1; }, 60s, 100ms)) << inspectors() << " inspector windows";
  EXPECT_EQ(call("core:webview|internal_toggle_devtools"), nullptr);
  EXPECT_TRUE(wait_until([&] { return inspectors() == 0; }, 60s, 100ms))
      << inspectors() << " inspector windows are left";
}

// Images are read, decoded and written out off the UI thread: a call made
// while the shell still reads an image from a pipe is answered.
TEST_F(CoreCommandsWindow, ImageWorkLeavesOtherCallsFree) {
  // Opening a FIFO for reading blocks until a writer opens it. from_path therefore stays pending
  // while the version call is answered, which is why settled is false.
  const fs::path pipe = profile_.folder() / "image.png";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  auto page = [&](const std::string& body, const json& args = json::array()) {
    auto answer = program_->session().await_script(body, args);
    return answer ? *answer : json{{"rejected", answer.error()}};
  };
  // The FIFO's path reaches the script as args[0].
  EXPECT_EQ(page("const bridge = window.__ORVANE_BRIDGE__;"
                 "window.pending = bridge.invoke('core:image|from_path', {path: args[0]});"
                 "window.pending.then(() => { window.settled = true; }, () => { window.settled = true; });"
                 "const version = await bridge.invoke('core:app|version');"
                 "return {version, settled: window.settled === true};",
                 json::array({pipe.string()})),
            (json{{"version", "2.3.4"}, {"settled", false}}));

  // The largest image the shell takes: decoded, but too large to answer as pixels.
  orvane::e2e::RgbaImage largest{4096, 4096, std::vector<std::uint8_t>(std::size_t{4096} * 4096 * 4, 90)};
  auto png = orvane::e2e::encode_png(largest);
  ASSERT_TRUE(png) << png.error();
  // The writer thread's open unblocks the shell's read. It is joined only after the page's pending
  // promise has resolved.
  std::thread writer([&] {
    std::ofstream out(pipe, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  });
  json image = page("return await window.pending;");
  writer.join();
  ASSERT_TRUE(image.contains("rid")) << image;
  // An image answer carries its resource id and size, not its pixels.
  EXPECT_EQ(image, (json{{"rid", image["rid"]}, {"width", 4096}, {"height", 4096}}));
  // 4096 * 4096 * 4 = 67108864 bytes exceeds the answer limit of 4194304 bytes, which is 1024 *
  // 1024 * 4.
  EXPECT_EQ(call("core:image|rgba", {{"rid", image["rid"]}}),
            (json{{"rejected",
                   "the image's pixels are too large to answer: 4096 by 4096 pixels hold 67108864 bytes, at most "
                   "4194304 bytes are answered"}}));

  // 1024 by 1024 pixels reach the page.
  orvane::e2e::RgbaImage at_limit{1024, 1024, std::vector<std::uint8_t>(std::size_t{1024} * 1024 * 4, 255)};
  // Changing the second byte to 7 checks the byte order. A 1024 by 1024 image is exactly the limit
  // and its 4194304 bytes are answered.
  at_limit.pixels[1] = 7;
  png = orvane::e2e::encode_png(at_limit);
  ASSERT_TRUE(png) << png.error();
  const fs::path file = profile_.folder() / "at-limit.png";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  EXPECT_EQ(page("const bridge = window.__ORVANE_BRIDGE__;"
                 "const image = await bridge.invoke('core:image|from_path', {path: args[0]});"
                 "const pixels = await bridge.invoke('core:image|rgba', {rid: image.rid});"
                 "return [pixels.length, pixels[0], pixels[1]];",
                 json::array({file.string()})),
            json({4194304, 255, 7}));
}

TEST_F(CoreCommandsWindow, AppAndPathAnswerForThisUserAndBuild) {
  EXPECT_EQ(call("core:app|name"), "Probe");
  EXPECT_EQ(call("core:app|version"), "2.3.4");
  EXPECT_EQ(call("core:app|identifier"), "test.orvane.probe");
  // The runtime version must match the WebKit version the probe was built against.
  EXPECT_EQ(call("core:app|runtime_version"), WEBKIT_VERSION);
  EXPECT_EQ(call("core:app|bundle_kind"), nullptr);
  EXPECT_EQ(call("core:app|locale"), "de-DE");
  EXPECT_EQ(call("core:app|theme"), "light");
  // The icon comes as an image of this window, for the image group.
  json icon = call("core:app|default_window_icon");
  ASSERT_TRUE(icon.is_number_unsigned()) << icon;
  // The icon is 2 by 2, so its RGBA data is 16 bytes. The first pixel is (10, 20, 30, 255) and the
  // other three are opaque black.
  EXPECT_EQ(call("core:image|size", {{"rid", icon}}), (json{{"width", 2}, {"height", 2}}));
  EXPECT_EQ(call("core:image|rgba", {{"rid", icon}}),
            json({10, 20, 30, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}));
  // Closing the resource frees the id. A later lookup refuses it as unknown.
  EXPECT_EQ(call("core:resources|close", {{"rid", icon}}), nullptr);
  EXPECT_EQ(call("core:image|size", {{"rid", icon}}),
            (json{{"rejected", "resource id " + icon.dump() + " is not known"}}));

  const fs::path home = profile_.home();
  const fs::path data = profile_.data_home();
  const fs::path config = profile_.folder() / "config";
  const fs::path cache = profile_.folder() / "cache";
  const fs::path state = profile_.folder() / "state";
  struct Folder {
    std::string name;
    fs::path expected;
  };
  // Each folder is resolved from the profile's XDG folders. data and localData are the same
  // folder, and the app folders add the identifier test.orvane.probe. appLog is state/id/logs.
  for (const Folder& folder : std::vector<Folder>{
           {"home", home},
           {"config", config},
           {"data", data},
           {"localData", data},
           {"cache", cache},
           {"runtime", profile_.folder() / "runtime"},
           {"font", data / "fonts"},
           {"document", home / "Papers"},
           {"download", home / "Incoming"},
           {"appConfig", config / "test.orvane.probe"},
           {"appData", data / "test.orvane.probe"},
           {"appLocalData", data / "test.orvane.probe"},
           {"appCache", cache / "test.orvane.probe"},
           {"appLog", state / "test.orvane.probe/logs"},
       }) {
    EXPECT_EQ(call("core:path|resolve_directory", {{"directory", folder.name}}), folder.expected.string())
        << folder.name;
  }
  // "a/./b/../c.txt" normalises to "a/c.txt" inside the appData folder.
  EXPECT_EQ(call("core:path|resolve_directory", {{"directory", "appData"}, {"path", "a/./b/../c.txt"}}),
            (data / "test.orvane.probe/a/c.txt").string());
  // The user-dirs file has no videos entry. The refusal names the missing folder, not an unknown
  // name.
  EXPECT_EQ(call("core:path|resolve_directory", {{"directory", "video"}}),
            (json{{"rejected", "this user has no videos folder"}}));
  EXPECT_EQ(call("core:path|resolve_directory", {{"directory", "appData"}, {"path", "../other"}}),
            (json{{"rejected",
                   "invalid args `path` for command `resolve_directory`: the path must be relative and "
                   "stay inside the folder"}}));
  // "/a", "b/" and "../c" join to /a/b/../c, which normalises to /a/c.
  EXPECT_EQ(call("core:path|join", {{"paths", {"/a", "b/", "../c"}}}), "/a/c");
  EXPECT_EQ(call("core:path|basename", {{"path", "/x/report.pdf"}, {"ext", ".pdf"}}), "report");
}

// A page of another origin gets no bridge, and a message it (or a frame of
// any origin) sends to the call channel itself is refused, not dropped.
TEST_F(CoreCommandsWindow, OtherOriginsAndFramesHaveNoBridgeAndAreRefused) {
  // A loopback server that serves the probe page from a different origin.
  orvane::e2e::LoopbackServer server({{"/foreign.html", {"text/html", orvane::testing::PROBE_PAGE}}});
  const json refused = {{"rejected", "Command core:app|version not allowed from this origin"}};

  // The application's own page: the bridge works, but a message around it is refused.
  json own = script("return await probe();");
  // On the application's own page the bridge exists. A message posted around the bridge still gets
  // the origin refusal, not silence.
  EXPECT_EQ(own["bridge"], "object");
  EXPECT_EQ(own["answer"], refused) << own;
  EXPECT_EQ(call("core:app|version"), "2.3.4");

  // The script waits for the first message event on the window, expected from the framed probe
  // page, and returns its data.
  const std::string framed = R"(
    const seen = new Promise((resolve) => window.addEventListener('message', (e) => resolve(e.data), { once: true }));
    const frame = document.createElement('iframe');
    frame.src = args[0];
    document.body.appendChild(frame);
    return await seen;)";
  // A frame is refused both from the foreign origin and from the application's own scheme, which
  // shows that a frame gets no bridge whatever its origin.
  for (const std::string& src : {server.url("/foreign.html"), std::string("orvane://localhost/frame.html")}) {
    auto seen = program_->session().await_script(framed, json::array({src}));
    ASSERT_TRUE(seen) << src << ": " << seen.error();
    EXPECT_EQ((*seen)["bridge"], "undefined") << src;
    EXPECT_EQ((*seen)["answer"], refused) << src << " " << *seen;
  }

  // Navigating the whole window to the foreign page leaves its call channel reachable (channel is
  // "object"), but calls on it are refused.
  ASSERT_TRUE(program_->session().navigate(server.url("/foreign.html")));
  json foreign = script("return await probe();");
  EXPECT_EQ(foreign["origin"], server.url(""));
  EXPECT_EQ(foreign["bridge"], "undefined");
  EXPECT_EQ(foreign["channel"], "object");
  EXPECT_EQ(foreign["answer"], refused) << foreign;
}

// GDK_SCALE=2: the window's logical 640 by 480 pixels are 1280 by 960 on the
// screen; GTK_THEME asks for the dark variant of the theme.
TEST(CoreCommandsScaledWindow, AnswersInPhysicalPixelsAndTheDarkTheme) {
  ::setenv("GDK_SCALE", "2", 1);
  ::setenv("GTK_THEME", "Adwaita:dark", 1);
  // The program is started after GDK_SCALE and GTK_THEME are set, so it inherits them. The
  // variables stay set for the rest of this process.
  orvane::e2e::TestProfile profile;
  auto program = orvane::e2e::AppUnderTest::start(profile, CORE_COMMANDS_PROBE);
  ASSERT_TRUE(program) << program.error();
  auto env = profile.environment();
  std::optional<XWindow> window;
  ASSERT_TRUE(wait_until(
      [&] {
        window = XWindow::find(env, "Orvane probe");
        return window && window->geometry() && window->geometry()->viewable;
      },
      60s, 100ms));
  XGeometry inner = *window->geometry();
  // The logical 640 by 480 doubled by the scale gives 1280 by 960 physical pixels on the screen.
  EXPECT_EQ(inner.width, 1280);
  EXPECT_EQ(inner.height, 960);
  auto& session = program->session();
  auto answer = [](orvane::Result<json> got) { return got ? *got : json{{"rejected", got.error()}}; };
  // Window and web-view sizes are answered in physical pixels, matching X.
  EXPECT_EQ(answer(session.invoke("core:window|scale_factor")), 2.0);
  EXPECT_EQ(answer(session.invoke("core:window|inner_size")), size(1280, 960));
  EXPECT_EQ(answer(session.invoke("core:window|inner_position")), position(inner.x, inner.y));
  EXPECT_EQ(answer(session.invoke("core:webview|webview_size")), size(1280, 960));
  XGeometry screen = orvane::testing::screen_geometry(env).value_or(XGeometry{});
  json monitor = answer(session.invoke("core:window|current_monitor"));
  EXPECT_EQ(monitor["size"], size(screen.width, screen.height));
  EXPECT_EQ(monitor["scaleFactor"], 2.0);
  // The page itself still sees the logical 640 CSS pixels.
  EXPECT_EQ(answer(session.await_script("return window.innerWidth;")), 640);
  // The dark theme variant from GTK_THEME is reported by both the window group and the app group.
  EXPECT_EQ(answer(session.invoke("core:window|theme")), "dark");
  EXPECT_EQ(answer(session.invoke("core:app|theme")), "dark");
}

}  // namespace
