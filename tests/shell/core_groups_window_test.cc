// The image, menu, tray and resources groups in a real WebKitGTK window:
// each test has its own X display (and, for tray icons, its own session
// bus); the page calls the commands through the bridge, and menu items are
// chosen with real pointer clicks and key presses (xdotool).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "e2e/display.h"
#include "e2e/process.h"
#include "e2e/wait_until.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using orvane::e2e::ChildProcess;
using orvane::e2e::Environment;

// A private message bus for the session, at a socket in `folder`.
class SessionBus {
 public:
  // The socket path is fixed when the object is made, so address() can be read before start() and
  // both tests point the probe at the same place the daemon will listen.
  explicit SessionBus(const std::filesystem::path& folder) : socket_(folder / "bus") {}

  // Runs dbus-daemon in the foreground with the stock session configuration, so the ChildProcess
  // held in daemon_ is the bus itself. Returns false when the process cannot be started, and
  // otherwise true only once the socket file exists.
  bool start() {
    orvane::e2e::ProcessOptions options;
    options.argv = {"dbus-daemon", "--config-file=/usr/share/dbus-1/session.conf", "--nofork", "--nosyslog",
                    "--address=" + address()};
    options.env = orvane::e2e::current_environment();
    auto started = ChildProcess::start(options);
    if (!started) return false;
    daemon_.emplace(std::move(*started));
    // The daemon creates its socket some time after it starts, and a client started before that
    // finds no bus. The socket is polled every 50 ms for up to 60 s.
    return orvane::e2e::wait_until([&] { return std::filesystem::exists(socket_); }, 60s, 50ms);
  }
  // Has the form "unix:path=<folder>/bus". The tray tests put it into DBUS_SESSION_BUS_ADDRESS
  // before starting the probe or the watcher.
  std::string address() const { return "unix:path=" + socket_.string(); }

 private:
  std::filesystem::path socket_;
  // Stays empty until start() has launched the daemon.
  std::optional<ChildProcess> daemon_;
};

// Each test gets its own virtual X display that is screen_width_ by 1024, a temporary folder, and
// an environment built from both. The probe and every xdotool run are given that environment, so
// pointer moves and key presses land on the probe's window.
class CoreGroupsWindow : public ::testing::Test {
 protected:
  // The display is started first because env_ needs its name for DISPLAY. screen_width_ is read
  // here, so a subclass has to change it in its constructor, which runs before SetUp.
  void SetUp() override {
    auto display = orvane::e2e::VirtualDisplay::start(screen_width_, 1024);
    ASSERT_TRUE(display.ok()) << display.error();
    display_.emplace(std::move(*display));
    env_ = orvane::e2e::current_environment();
    env_["DISPLAY"] = display_->name();
    // HOME and XDG_DATA_HOME point into the test's own temporary folder, so the probe's settings
    // and data files go there rather than under the real user's home.
    std::filesystem::create_directories(folder_.path() / "home");
    env_["HOME"] = (folder_.path() / "home").string();
    env_["XDG_DATA_HOME"] = (folder_.path() / "data").string();
    // NO_AT_BRIDGE keeps GTK from starting its accessibility bridge. WAYLAND_DISPLAY is removed so
    // GDK picks the X display named above instead of a Wayland session.
    env_["NO_AT_BRIDGE"] = "1";
    env_.erase("WAYLAND_DISPLAY");
    // No session bus unless a test starts one.
    env_["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (folder_.path() / "no-bus").string();
  }

  // Starts the probe program in `mode`, with `value` as its second argument. Its standard output
  // goes to probe.out, which every line lookup reads, and its standard error goes to probe.err,
  // which failures and complaints() read. Descriptors in `inherit_fds` stay open in the child.
  // Each call replaces probe_.
  void start_probe(const std::string& mode, const std::string& value = "", std::vector<int> inherit_fds = {}) {
    orvane::e2e::ProcessOptions options;
    options.argv = {CORE_GROUPS_PROBE, mode, value};
    options.env = env_;
    options.stdout_file = folder_.path() / "probe.out";
    options.stderr_file = folder_.path() / "probe.err";
    options.inherit_fds = std::move(inherit_fds);
    auto started = ChildProcess::start(options);
    ASSERT_TRUE(started.ok()) << started.error();
    probe_.emplace(std::move(*started));
  }

  // The first JSON line of the file for which `wanted` holds; null (and a
  // failure) when none came within the time.
  template <typename Wanted>
  json find_line(const std::filesystem::path& file, Wanted wanted, std::chrono::milliseconds timeout = 60s) {
    // Every 100 ms the whole file is read again from its start, so the result is the earliest
    // matching line, not the newest. A line that is still half written fails to parse, is skipped,
    // and is read in full on a later poll.
    json found;
    bool seen = orvane::e2e::wait_until(
        [&] {
          std::ifstream in(file);
          std::string text;
          while (std::getline(in, text)) {
            // With exceptions off, text that does not parse gives a discarded value. That value is
            // not an object, so it never reaches `wanted`.
            auto line = json::parse(text, nullptr, false);
            if (line.is_object() && wanted(line)) {
              found = line;
              return true;
            }
          }
          return false;
        },
        timeout, 100ms);
    // On timeout the failure message shows everything the file held and everything the probe wrote
    // to standard error. The caller gets a null json, and indexing it yields nulls rather than
    // throwing.
    if (!seen) {
      std::ifstream err(folder_.path() / "probe.err");
      std::stringstream text;
      text << err.rdbuf();
      std::ifstream all(file);
      std::stringstream lines;
      lines << all.rdbuf();
      ADD_FAILURE() << "no such line in " << file << ":\n" << lines.str() << "the probe's errors:\n" << text.str();
    }
    return found;
  }
  // The probe's first line that holds `key`.
  json line_with(const std::string& key) {
    return find_line(folder_.path() / "probe.out", [&](const json& line) { return line.contains(key); });
  }
  // The probe's `n`th line (from 1) that holds `key`.
  json nth_line_with(const std::string& key, int n) {
    int seen = 0;
    return find_line(folder_.path() / "probe.out", [&](const json& line) { return line.contains(key) && ++seen == n; });
  }

  // Runs xdotool on the test's display.
  void xdotool(std::vector<std::string> args) {
    // The program name goes in front of the arguments. Each run has a 60 s limit and must exit
    // with status 0.
    args.insert(args.begin(), "xdotool");
    auto run = orvane::e2e::run_program(args, env_, 60s);
    ASSERT_TRUE(run.ok()) << run.error();
    ASSERT_TRUE(run->status.exited && run->status.code == 0) << run->stderr_text;
  }
  // `point` must hold integer "x" and "y" screen coordinates, as found in the probe's target
  // lists. "--sync" makes xdotool wait until the pointer has really moved, so the click lands on
  // the target. The time of the click is kept for click_opened_item_at.
  void click_at(const json& point) {
    xdotool({"mousemove", "--sync", std::to_string(point["x"].get<int>()), std::to_string(point["y"].get<int>())});
    xdotool({"click", "1"});
    clicked_ = std::chrono::steady_clock::now();
  }
  // An item of a menu that the last click opened from the menu bar. GTK takes
  // a release within 500 ms of the click that opened the menu for the end of
  // that click, so the item's click comes later than that (a rule of the
  // toolkit, not a wait for it).
  void click_opened_item_at(const json& point) {
    xdotool({"mousemove", "--sync", std::to_string(point["x"].get<int>()), std::to_string(point["y"].get<int>())});
    // If the bar was clicked at time t, the item's click waits until t + 700 ms, 200 ms past the
    // toolkit's 500 ms window. Because the pointer is moved first, only what remains of those 700
    // ms is spent asleep, and nothing at all if the move took longer.
    std::this_thread::sleep_until(clicked_ + 700ms);
    xdotool({"click", "1"});
    clicked_ = std::chrono::steady_clock::now();
  }

  // A probe must have been started. It has to exit on its own within 60 s, with status 0, after
  // its window closes.
  void expect_probe_ends() {
    ASSERT_TRUE(probe_);
    auto status = probe_->wait_for(60s);
    ASSERT_TRUE(status.has_value()) << "the probe did not end when its window closed";
    EXPECT_TRUE(status->exited && status->code == 0);
  }

  // What GTK, GDK and GLib complained of on the probe's standard error.
  std::string complaints() {
    std::ifstream err(folder_.path() / "probe.err");
    std::string line, found;
    while (std::getline(err, line)) {
      const bool toolkit = line.find("Gtk-") != std::string::npos || line.find("Gdk-") != std::string::npos ||
                           line.find("GLib-") != std::string::npos || line.find("GLib-GObject-") != std::string::npos;
      if (toolkit && (line.find("CRITICAL") != std::string::npos || line.find("WARNING") != std::string::npos)) {
        found += line + "\n";
      }
    }
    return found;
  }
  // The probe's first "ready" line of the page's stage.
  json ready_at(const std::string& stage) {
    return find_line(folder_.path() / "probe.out",
                     [&](const json& line) { return line.contains("ready") && line["ready"]["stage"] == stage; });
  }

  // The default width. CoreGroupsWideScreen sets 1920 in its constructor.
  int screen_width_ = 1280;
  // Holds probe.out, probe.err, the home folder and any bus socket, all private to one test.
  orvane::testing::TempDir folder_;
  std::optional<orvane::e2e::VirtualDisplay> display_;
  Environment env_;
  std::optional<ChildProcess> probe_;
  std::chrono::steady_clock::time_point clicked_;  // when the last click had been made
};

// The path given to the probe is one it writes its 4 by 3 PNG to, and the "missing" case reads
// that same path with ".missing" added.
TEST_F(CoreGroupsWindow, ImagesDecodeFromThePagesBytesAndFromFiles) {
  std::string png = (folder_.path() / "made.png").string();
  start_probe("image", png);
  json image = line_with("image")["image"];
  EXPECT_EQ(image["fromBytes"], json({3, 2}));
  EXPECT_EQ(image["samePixels"], true) << "the decoded PNG differs from the canvas it was made from";
  EXPECT_EQ(image["raw"], json({3, 2}));
  EXPECT_EQ(image["jpeg"], json({3, 2}));
  EXPECT_EQ(image["fromPath"], json({4, 3}));
  // Pixel (x, y) of the file is (10x, 20y, 30, 255).
  ASSERT_EQ(image["pathPixels"].size(), 48u);
  // Rows come one after another: pixel (3, 2) has index 2 × 4 + 3 = 11, so its bytes start at 44.
  // Red is 10 × 3 = 30 and green is 20 × 2 = 40.
  EXPECT_EQ(image["pathPixels"][(std::size_t{2} * 4 + 3) * 4], 30);
  EXPECT_EQ(image["pathPixels"][(2 * 4 + 3) * 4 + 1], 40);
  EXPECT_EQ(image["size"], (json{{"width", 1}, {"height", 2}}));
  // The probe's "closed" entry has to be an error whose text contains "is not known".
  EXPECT_EQ(image["closed"].get<std::string>().find("is not known") != std::string::npos, true) << image["closed"];
  EXPECT_EQ(image["gif"], "could not decode the image: it is neither a PNG nor a JPEG image");
  // The message names the file's full path followed by the system's text for a file that does not
  // exist.
  EXPECT_EQ(image["missing"], "could not read image file " + png + ".missing: No such file or directory");
  expect_probe_ends();
}

TEST_F(CoreGroupsWindow, MenuBarItemsClickedByPointerAndKeysReachThePage) {
  start_probe("menu-bar");
  // The "ready" line gives the page's view and the screen positions of the bar's entries under
  // targets.bar.
  json ready = line_with("ready");
  ASSERT_TRUE(ready.is_object());
  EXPECT_EQ(ready["ready"]["previous"], nullptr);
  EXPECT_LT(ready["ready"]["after"], ready["ready"]["before"]) << "the menu bar takes no room from the page";
  json bar = ready["targets"]["bar"];
  ASSERT_EQ(bar.size(), 2u) << ready.dump();
  EXPECT_EQ(bar[0]["label"], "File");
  EXPECT_EQ(bar[1]["label"], "View");

  // Opens "File" and clicks its first item; opens it again and chooses the
  // second with the keyboard; then presses the second's accelerator.
  click_at(bar[0]);
  // The first "shown" line lists the opened menu's items with their screen positions.
  json shown = nth_line_with("shown", 1)["shown"];
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0]["label"], "Hello");
  EXPECT_EQ(shown[1]["label"], "Wrap lines");
  click_opened_item_at(shown[0]);
  ASSERT_TRUE(nth_line_with("click", 1).is_object());
  // The test waits for the second "shown" line before pressing keys, so the keys go to the open
  // menu and not to the page.
  click_at(bar[0]);
  ASSERT_TRUE(nth_line_with("shown", 2).is_object());
  // In the reopened menu two Downs reach the second item, "Wrap lines", and Return chooses it. The
  // report below shows this as the "wrap" click that turns checked to true.
  xdotool({"key", "Down", "Down", "Return"});
  ASSERT_TRUE(nth_line_with("click", 2).is_object());
  // The accelerator of "Wrap lines" toggles it once more without a menu, which gives the third
  // click with checked false.
  xdotool({"key", "ctrl+w"});

  json report = line_with("clicks");
  EXPECT_EQ(report["clicks"][0]["id"], "hello");
  // A plain item reports null for checked; only the check item reports true or false.
  EXPECT_EQ(report["clicks"][0]["checked"], nullptr);
  EXPECT_EQ(report["clicks"][1]["id"], "wrap");
  EXPECT_EQ(report["clicks"][1]["checked"], true);
  EXPECT_EQ(report["clicks"][2]["id"], "wrap");
  EXPECT_EQ(report["clicks"][2]["checked"], false);
  EXPECT_EQ(report["checked"], false);
  expect_probe_ends();
}

TEST_F(CoreGroupsWindow, MenuEditsShowInTheNativeMenuBar) {
  start_probe("menu-edit");
  json ready = line_with("ready");
  // These are the values the page read back after its own edits. The order a, c, b matches the
  // native order Renamed, C, B below.
  json page = ready["ready"];
  EXPECT_EQ(page["previous"], nullptr);
  EXPECT_EQ(page["text"], "Renamed");
  EXPECT_EQ(page["enabled"], false);
  EXPECT_EQ(page["checked"], true);
  EXPECT_EQ(page["helpText"], "Help");
  ASSERT_EQ(page["items"].size(), 3u) << page.dump();
  EXPECT_EQ(page["items"][0]["id"], "a");
  EXPECT_EQ(page["items"][1]["id"], "c");
  EXPECT_EQ(page["items"][2]["id"], "b");

  // The window's own menu wins over the app menu; the native items are what the page made.
  json tree = ready["targets"]["tree"];
  ASSERT_EQ(tree.size(), 1u) << tree.dump();
  EXPECT_EQ(tree[0]["label"], "Edit");
  // A disabled item shows sensitive false. The check item shows active and its accelerator as GTK
  // labels it.
  EXPECT_EQ(tree[0]["items"], json::parse(R"([
    {"label": "Renamed", "sensitive": false},
    {"label": "C", "sensitive": true, "active": true, "accelerator": "Shift+Ctrl+K"},
    {"label": "B", "sensitive": true}
  ])"))
      << tree.dump();
  expect_probe_ends();
}

TEST_F(CoreGroupsWindow, ContextMenuOpensWhereThePageAskedAndItsClickReachesThePage) {
  start_probe("popup");
  json ready = line_with("ready");
  json targets = ready["targets"];
  // "popup" lists the open context menu's items with screen positions, and "popup_origin" is the
  // menu's top-left corner.
  ASSERT_EQ(targets["popup"].size(), 2u) << ready.dump();
  EXPECT_EQ(targets["popup"][0]["label"], "Copy link");
  // At (40, 50) from the web view's corner.
  EXPECT_NEAR(targets["popup_origin"]["x"].get<int>(), targets["view"]["x"].get<int>() + 40, 2) << ready.dump();
  EXPECT_NEAR(targets["popup_origin"]["y"].get<int>(), targets["view"]["y"].get<int>() + 50, 2) << ready.dump();

  click_at(targets["popup"][0]);
  json report = line_with("clicks");
  EXPECT_EQ(report["clicks"],
            json::array({{{"id", "copy-link"}, {"rid", report["clicks"][0]["rid"]}, {"checked", nullptr}}}));
  expect_probe_ends();
}

TEST_F(CoreGroupsWindow, ContextMenuWithoutAPointOpensAtThePointerAndItsClickReachesThePage) {
  start_probe("popup-pointer");
  json page = ready_at("page");
  ASSERT_TRUE(page.is_object());
  // A click on the page: the page asks for its menu when the button is up.
  json at = {{"x", page["targets"]["view"]["x"].get<int>() + 120}, {"y", page["targets"]["view"]["y"].get<int>() + 90}};
  click_at(at);
  json shown = ready_at("menu");
  ASSERT_TRUE(shown.is_object());
  EXPECT_EQ(shown["ready"]["answer"], nullptr);
  json targets = shown["targets"];
  // Exactly one context menu is open after the page's request.
  EXPECT_EQ(targets["popups"], 1);
  ASSERT_EQ(targets["popup"].size(), 2u) << shown.dump();
  EXPECT_EQ(targets["popup"][0]["label"], "Open here");
  EXPECT_NEAR(targets["popup_origin"]["x"].get<int>(), at["x"].get<int>(), 2) << shown.dump();
  EXPECT_NEAR(targets["popup_origin"]["y"].get<int>(), at["y"].get<int>(), 2) << shown.dump();

  click_at(targets["popup"][0]);
  json report = line_with("clicks");
  ASSERT_EQ(report["clicks"].size(), 1u) << report.dump();
  EXPECT_EQ(report["clicks"][0]["id"], "open");
  expect_probe_ends();
  EXPECT_EQ(complaints(), "");
}

TEST_F(CoreGroupsWindow, ANewContextMenuReplacesTheOneOpenOverTheWindow) {
  start_probe("popup-one");
  json ready = line_with("ready");
  json targets = ready["targets"];
  // The page asks for more than one menu, but only one stays open: it holds the single item "last"
  // and sits at 60, 70 from the view's corner.
  EXPECT_EQ(targets["popups"], 1) << ready.dump();
  ASSERT_EQ(targets["popup"].size(), 1u) << ready.dump();
  EXPECT_EQ(targets["popup"][0]["label"], "last");
  EXPECT_NEAR(targets["popup_origin"]["x"].get<int>(), targets["view"]["x"].get<int>() + 60, 2) << ready.dump();
  EXPECT_NEAR(targets["popup_origin"]["y"].get<int>(), targets["view"]["y"].get<int>() + 70, 2) << ready.dump();

  click_at(targets["popup"][0]);
  json report = line_with("clicks");
  EXPECT_EQ(report["clicks"][0]["id"], "last");
  expect_probe_ends();
  // No "no trigger event for menu popup" either.
  EXPECT_EQ(complaints(), "");
}

TEST_F(CoreGroupsWindow, ChangesToAShownMenuBarChangeOnlyTheirItems) {
  start_probe("menu-live");
  json shown = ready_at("shown");
  json changed = ready_at("changed");
  ASSERT_TRUE(shown.is_object() && changed.is_object());
  // An unchanged bar_id shows that the same bar widget is on screen after the page's edits.
  EXPECT_EQ(changed["targets"]["bar_id"], shown["targets"]["bar_id"]) << "the menu bar was made anew";
  // The edited tree includes an item with an icon and a "Help" menu with no items, and both appear
  // as they are.
  EXPECT_EQ(changed["targets"]["tree"], json::parse(R"([
    {"label": "Change", "sensitive": true, "items": [
      {"label": "Renamed", "sensitive": false},
      {"label": "New", "sensitive": true},
      {"label": "C", "sensitive": true, "active": true, "accelerator": "Shift+Ctrl+K"},
      {"label": "Picture", "sensitive": true, "icon": true}
    ]},
    {"label": "Help", "sensitive": true, "items": []}
  ])"))
      << changed.dump();
  expect_probe_ends();
  EXPECT_EQ(complaints(), "");
}

class CoreGroupsWideScreen : public CoreGroupsWindow {
 protected:
  // Set here because SetUp reads screen_width_ when it starts the display.
  CoreGroupsWideScreen() { screen_width_ = 1920; }
};

TEST_F(CoreGroupsWideScreen, AWindowMenuNeverMakesTheWindowWider) {
  start_probe("menu-width");
  json wide = ready_at("wide");
  ASSERT_TRUE(wide.is_object());
  json targets = wide["targets"];
  // On a 1920-pixel screen the window stays 640 wide even with 3002 bar entries. Only the entries
  // that fit are drawn, each one left of the view's right edge.
  EXPECT_EQ(targets["window"]["width"], 640) << targets["window"];
  EXPECT_EQ(targets["bar_count"], 3002);
  ASSERT_FALSE(targets["bar"].empty());
  EXPECT_LT(targets["bar"].size(), 3002u);
  EXPECT_TRUE(targets.contains("more")) << "the items that do not fit are not offered";
  for (const json& entry : targets["bar"]) {
    EXPECT_LT(entry["x"].get<int>(), targets["view"]["x"].get<int>() + 640) << entry;
  }
  // The overflow item offers the others, in order; the first is chosen there.
  click_at(targets["more"]);
  json offered = line_with("overflow");
  json overflow = offered["overflow"];
  // The labels are rebuilt in the page's order: two of 300 characters, "Menu 1" to "Menu 2999",
  // and one of 100 characters, 3002 in all. If five fit on the bar, the overflow starts at index
  // 5, which is "Menu 4".
  json labels = {std::string(300, 'L'), std::string(300, 'W')};
  for (int i = 1; i < 3000; ++i) labels.push_back("Menu " + std::to_string(i));
  labels.push_back(std::string(100, 'M'));
  EXPECT_EQ(overflow,
            json(std::vector<json>(labels.begin() + static_cast<std::ptrdiff_t>(targets["bar"].size()), labels.end())))
      << overflow.dump().substr(0, 400);
  ASSERT_TRUE(offered["first"].is_object()) << offered.dump().substr(0, 400);
  // "first" is the first item the overflow offers. Choosing it makes the page shrink the bar to
  // one entry, so no overflow item is left, and the click's id is "wide".
  click_at(offered["first"]);

  json small = ready_at("small");
  ASSERT_TRUE(small.is_object());
  EXPECT_EQ(small["targets"]["window"]["width"], 640);
  EXPECT_EQ(small["targets"]["bar"].size(), 1u);
  EXPECT_FALSE(small["targets"].contains("more"));
  EXPECT_EQ(line_with("clicks")["clicks"][0]["id"], "wide");
  expect_probe_ends();
  EXPECT_EQ(complaints(), "");
}

TEST_F(CoreGroupsWindow, TrayIsRefusedWhereTheSessionHasNoStatusNotifier) {
  // No session bus at all.
  start_probe("tray");
  json none = line_with("tray");
  // rfind with position 0 only matches at the start, so this checks that the error begins with the
  // prefix.
  EXPECT_EQ(none["tray"].get<std::string>().rfind("tray icons need the desktop session's message bus: ", 0), 0u)
      << none.dump();
  expect_probe_ends();

  // A session bus without a status-notifier watcher.
  SessionBus bus(folder_.path());
  ASSERT_TRUE(bus.start());
  env_["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
  // find_line reads the file from its start, so without this the first run's "tray" line would be
  // found again.
  std::filesystem::remove(folder_.path() / "probe.out");
  start_probe("tray");
  EXPECT_EQ(line_with("tray")["tray"],
            "this desktop session shows no tray icons: no status-notifier watcher "
            "(org.kde.StatusNotifierWatcher) is on the session bus");
  expect_probe_ends();
}

TEST_F(CoreGroupsWindow, TrayIconIsShownThroughTheStatusNotifierAndGoesWhenClosed) {
  SessionBus bus(folder_.path());
  ASSERT_TRUE(bus.start());
  env_["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
  orvane::e2e::ProcessOptions options;
  options.argv = {STATUS_NOTIFIER_WATCHER};
  options.env = env_;
  options.stdout_file = folder_.path() / "watcher.out";
  auto watcher = ChildProcess::start(options);
  ASSERT_TRUE(watcher.ok()) << watcher.error();
  auto watcher_line = [&](auto wanted) { return find_line(options.stdout_file, wanted); };
  // The probe is started only after the watcher reports "watching", so the watcher is already on
  // the bus when the probe looks for it.
  ASSERT_TRUE(watcher_line([](const json& line) { return line.contains("watching"); }).is_object());

  // The page changes the icon, hides it and then closes it, each step once
  // the watcher has shown the one before.
  int steps[2];
  // The probe gets one end of the pair as an inherited descriptor, and its number as an argument.
  // The test keeps the other end and closes its own copy of the probe's end.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, steps), 0);
  start_probe("tray", std::to_string(steps[1]), {steps[1]});
  ::close(steps[1]);
  // Each call sends one byte, one step for the page. MSG_NOSIGNAL makes a send to a probe that has
  // already gone fail instead of raising SIGPIPE in the test.
  auto next_step = [&] {
    const char step = 1;
    EXPECT_EQ(::send(steps[0], &step, 1, MSG_NOSIGNAL), 1);
  };
  json ready = line_with("ready");
  EXPECT_EQ(ready["ready"]["tray"]["id"], "status");
  // The probe's "found" record has to equal the "tray" record it made.
  EXPECT_EQ(ready["ready"]["found"], ready["ready"]["tray"]);
  auto item_where = [&](auto wanted) {
    // The watcher writes one line for each state of the item it sees. This returns the earliest
    // such state for which `wanted` holds, so later steps must ask for something the earlier
    // states did not have.
    return watcher_line([&](const json& line) { return line.contains("item") && wanted(line["item"]); })["item"];
  };
  json shown = item_where([](const json& item) { return item["title"] == "Orvane tray"; });
  EXPECT_EQ(shown["status"], "Active");
  EXPECT_EQ(shown["tooltip"], "All synced");
  EXPECT_EQ(shown["label"], "Orvane tray");
  EXPECT_EQ(shown["icon_size"], json({16, 16})) << shown.dump();
  // The folder is kept so the test can check after the close that it was removed.
  std::filesystem::path icon_folder = shown["icon_theme_path"].get<std::string>();
  EXPECT_EQ(icon_folder.filename().string().rfind("orvane-tray-", 0), 0u) << icon_folder;
  // The menu as the desktop reads it from the item.
  auto menu_shown = [&](const json& labels) {
    return watcher_line([&](const json& line) { return line.contains("menu") && line["menu"] == labels; }).is_object();
  };
  EXPECT_TRUE(menu_shown(json::parse(R"([{"label": "Open"}])")));

  // The first step changes the title, the icon (now 32 by 32), the tooltip and the menu.
  next_step();
  json changed = item_where([](const json& item) {
    return item["title"] == "Second title" && item["icon_size"] == json({32, 32});
  });
  EXPECT_EQ(changed["tooltip"], "Busy");
  EXPECT_NE(changed["icon_name"], shown["icon_name"]) << "a new picture under the old name may stay cached";
  EXPECT_TRUE(menu_shown(json::parse(R"([{"label": "Open Orvane"}, {"label": "Quit"}])")))
      << "the tray menu the desktop reads did not follow the page's changes";
  // The second step hides the icon. The watcher then sees status Passive while the title stays the
  // same.
  next_step();
  EXPECT_EQ(item_where([](const json& item) { return item["status"] == "Passive"; })["title"], "Second title");
  // The third step closes the icon. The probe then reports what it still finds under that id as
  // "after".
  next_step();
  json report = line_with("after");
  EXPECT_EQ(report["after"], nullptr) << "the closed tray icon is still listed";
  expect_probe_ends();
  ::close(steps[0]);
  EXPECT_FALSE(std::filesystem::exists(icon_folder)) << "the icon's folder stayed";
  watcher->stop();
}

}  // namespace
