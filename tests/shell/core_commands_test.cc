// The app, path, window and web-view command groups on the in-process
// backend: what needs no window system is answered, the rest is refused with
// a text, and every argument is read before anything is done.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "shell/app_info.h"
#include "shell/shell.h"
#include "support/shell/in_process_runtime.h"
#include "support/temp_dir.h"
#include "test_context.h"

namespace orvane::shell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::InProcessApp;

// The refusal that commands needing a window system give on the in-process backend. Tests compare
// whole replies against it, so a window-bound command that reaches its handler shows up as exactly
// this object, and one refused earlier shows up with a different text.
const json no_window_system = {{"rejected", "windows cannot be queried or changed in this shell"}};

// Builds on the shared test context. Version, package name and the icon are set here, and every
// command these tests call is granted to all windows through the "*" label. The icon holds 4 bytes
// for 1 by 1 pixels, exactly one RGBA pixel, so it is usable. Any command not listed, such as
// core:app|nope, is refused by access control before its handler runs.
AppContext commands_context() {
  AppContext context = testing::test_context();
  context.version_text = "2.3.4";
  context.package_name = "orvane-nowhere";
  context.default_window_icon = Icon{{1, 2, 3, 4}, 1, 1};
  for (const char* command :
       {"version", "name", "identifier", "runtime_version", "bundle_kind", "locale", "default_window_icon", "theme"}) {
    context.access_control.allowed.push_back({"core:app", command, {"*"}});
  }
  for (const char* command :
       {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"}) {
    context.access_control.allowed.push_back({"core:path", command, {"*"}});
  }
  // Commands that change windows are granted even though this backend cannot carry them out.
  // Without the grant, the permission check would refuse them before the argument checks the tests
  // exercise.
  for (const char* command : {"get_all_windows", "title", "inner_size", "set_title", "set_size", "set_position",
                              "close", "monitor_from_point"}) {
    context.access_control.allowed.push_back({"core:window", command, {"*"}});
  }
  for (const char* command : {"get_all_webviews", "webview_size", "set_webview_zoom"}) {
    context.access_control.allowed.push_back({"core:webview", command, {"*"}});
  }
  return context;
}

// Each test gets a fresh InProcessApp, so windows and resources created in one test never reach
// the next.
class CoreCommands : public ::testing::Test {
 protected:
  // The answer, or {"rejected": text}.
  json call(const std::string& command, const json& args = json::object(), const std::string& label = "main") {
    // invoke returns a future and get() blocks until the runtime answers. When ok is false, value
    // holds the refusal text, and it is wrapped so that answers and refusals compare in one json.
    auto reply = app_.runtime().invoke(label, command, args).get();
    return reply.ok ? reply.value : json{{"rejected", reply.value}};
  }

  InProcessApp app_{testing::builder_with_scheme(), commands_context()};
};

// The version comes from commands_context. Name and identifier come from the shared test context.
// bundle_kind is null for a test binary that no package owns.
TEST_F(CoreCommands, AppAnswersTheCompiledInIdentity) {
  EXPECT_EQ(call("core:app|version"), "2.3.4");
  EXPECT_EQ(call("core:app|name"), "Orvane");
  EXPECT_EQ(call("core:app|identifier"), "test.orvane.app");
  EXPECT_EQ(call("core:app|bundle_kind"), nullptr);
  // The valid 1 by 1 icon is stored as a resource, and only its numeric id is answered.
  EXPECT_TRUE(call("core:app|default_window_icon").is_number_unsigned()) << "an image resource id";
  EXPECT_EQ(call("core:app|runtime_version"), no_window_system);
  EXPECT_EQ(call("core:app|theme"), no_window_system);
  // The refusal names the calling window, because grants are matched per window label.
  EXPECT_EQ(call("core:app|nope"), (json{{"rejected",
                                          "core:app|nope not allowed. No permission grants it to the "
                                          "window \"main\""}}));
}

// The icon as an image is covered with the image group; here, the icons
// that give none.
TEST(CoreAppCommands, DefaultWindowIconWithoutAUsableIcon) {
  // Each case pairs an icon with the reply it must give. With no icon the reply is null. Three
  // bytes for 1 by 1 pixels falls short of the 1*1*4 = 4 needed, so it is refused with both
  // counts.
  struct Case {
    std::optional<Icon> icon;
    json answer;
  };
  const Case cases[] = {
      {std::nullopt, nullptr},
      {Icon{{1, 2, 3}, 1, 1}, {{"rejected", "the RGBA data holds 3 bytes, but a 1 by 1 image needs 4"}}},
  };
  for (const Case& c : cases) {
    AppContext context = commands_context();
    context.default_window_icon = c.icon;
    // A new app for each case keeps the resource table empty at the start, so the size check below
    // counts only what this case added.
    InProcessApp app(testing::builder_with_scheme(), std::move(context));
    auto reply = app.runtime().invoke("main", "core:app|default_window_icon").get();
    EXPECT_EQ((reply.ok ? reply.value : json{{"rejected", reply.value}}), c.answer);
    // The resource table is read on the UI thread through on_ui. Zero shows that the refused icon
    // left no resource behind, just as the absent one did.
    EXPECT_EQ(app.runtime().on_ui([&] { return app.runtime().resources().size(); }), 0u) << c.answer;
  }
}

TEST_F(CoreCommands, PathArithmeticAndItsArguments) {
  // Joining also normalises: "a" then "../b" cancel to "b", and "c/" loses its trailing slash,
  // which gives "b/c".
  EXPECT_EQ(call("core:path|join", {{"paths", {"a", "../b", "c/"}}}), "b/c");
  EXPECT_EQ(call("core:path|normalize", {{"path", "/a/./b/../c/"}}), "/a/c");
  EXPECT_EQ(call("core:path|dirname", {{"path", "/a/b.txt"}}), "/a");
  EXPECT_EQ(call("core:path|basename", {{"path", "/a/b.txt"}}), "b.txt");
  EXPECT_EQ(call("core:path|basename", {{"path", "/a/b.txt"}, {"ext", ".txt"}}), "b");
  EXPECT_EQ(call("core:path|extname", {{"path", "/a/b.txt"}}), ".txt");
  EXPECT_EQ(call("core:path|is_absolute", {{"path", "a/b"}}), false);
  // Relative parts are resolved against the process's current directory: cwd/x/../y becomes cwd/y.
  EXPECT_EQ(call("core:path|resolve", {{"paths", {"x", "../y"}}}), (fs::current_path() / "y").string());

  // A missing key is refused with the shape "invalid args `key` for command `name`: reason", which
  // every argument refusal below shares.
  EXPECT_EQ(call("core:path|join"),
            (json{{"rejected", "invalid args `paths` for command `join`: command join missing required key paths"}}));
  EXPECT_EQ(call("core:path|basename", {{"path", "a"}, {"ext", 1}}),
            (json{{"rejected",
                   "invalid args `ext` for command `basename`: invalid type: integer `1`, expected a "
                   "string"}}));
  // Folder names are case-sensitive: "Home" is unknown here, while "home" resolves in the window
  // tests.
  EXPECT_EQ(call("core:path|resolve_directory", {{"directory", "Home"}}),
            (json{{"rejected", "invalid args `directory` for command `resolve_directory`: unknown folder \"Home\""}}));
  // An absolute path, a bare parent, and a path that normalises to "../b" all leave the folder and
  // are refused.
  for (const char* escape : {"/etc", "..", "a/../../b"}) {
    EXPECT_EQ(call("core:path|resolve_directory", {{"directory", "appData"}, {"path", escape}}),
              (json{{"rejected",
                     "invalid args `path` for command `resolve_directory`: the path must be relative "
                     "and stay inside the folder"}}))
        << escape;
  }
  // "a/../b" normalises to "b", which stays inside the folder. It passes the argument check and
  // only then fails for lack of a window system, which shows that arguments are checked first.
  EXPECT_EQ(call("core:path|resolve_directory", {{"directory", "appData"}, {"path", "a/../b"}}), no_window_system);
}

TEST_F(CoreCommands, WindowsAndWebViewsByLabel) {
  auto other = testing::test_context().windows.front();
  other.label = "other";
  // Windows are created on the UI thread, so the creation runs through on_ui, and ok() turns its
  // result into a bool.
  ASSERT_TRUE(app_.runtime().on_ui([&] { return app_.runtime().create_window(other).ok(); }));
  EXPECT_EQ(call("core:window|get_all_windows"), json::array({"main", "other"}));
  EXPECT_EQ(call("core:webview|get_all_webviews"), json::array({{{"label", "main"}, {"windowLabel", "main"}},
                                                                {{"label", "other"}, {"windowLabel", "other"}}}));

  // The label argument targets a window other than the caller. The title of main must stay
  // unchanged.
  EXPECT_EQ(call("core:window|set_title", {{"title", "Renamed"}, {"label", "other"}}), nullptr);
  EXPECT_EQ(app_.runtime().title("other"), "Renamed");
  EXPECT_EQ(app_.runtime().title("main"), "Orvane");
  // An unknown label is refused by the window lookup, while a label of the wrong type is refused
  // by the argument check.
  EXPECT_EQ(call("core:window|title", {{"label", "gone"}}),
            (json{{"rejected", "no open window is labelled \"gone\""}}));
  EXPECT_EQ(call("core:window|title", {{"label", 7}}),
            (json{{"rejected",
                   "invalid args `label` for command `title`: invalid type: integer `7`, expected a "
                   "string"}}));
  // Called as the window "other". The size query still needs the window system, whichever window
  // asks.
  EXPECT_EQ(call("core:window|inner_size", json::object(), "other"), no_window_system);
  EXPECT_EQ(call("core:webview|webview_size"), no_window_system);

  // Arguments are refused before the window system is asked.
  EXPECT_EQ(call("core:window|set_size", {{"width", 10}, {"height", -1}}),
            (json{{"rejected", "invalid args `height` for command `set_size`: expected a number above 0"}}));
  // Only y is missing. Its key is named even though x alone parses, so each argument is checked
  // before anything is done.
  EXPECT_EQ(call("core:window|monitor_from_point", {{"x", 1}}),
            (json{{"rejected",
                   "invalid args `y` for command `monitor_from_point`: command monitor_from_point missing "
                   "required key y"}}));
  // Numbers that become the window system's integers are range-checked first.
  const std::string range = ", expected a number from -2147483648 to 2147483647";
  // Each case pairs a command with arguments outside the signed 32-bit range and the refusal text.
  // 2147483648 is one past the largest int. 4294967296 is 2^32, which would become 0 if cut to 32
  // bits. Floats print as `1e+308`, or with a trailing ".0" when whole.
  struct OutOfRange {
    std::string command;
    json args;
    std::string refusal;
  };
  const std::vector<OutOfRange> out_of_range = {
      {"core:window|set_size",
       {{"width", 1e308}, {"height", 10}},
       "invalid args `width` for command `set_size`: invalid value: floating point `1e+308`" + range},
      {"core:window|set_size",
       {{"width", 10}, {"height", 2147483648.0}},
       "invalid args `height` for command `set_size`: invalid value: floating point `2147483648.0`" + range},
      {"core:window|set_position",
       {{"x", -1e308}, {"y", 0}},
       "invalid args `x` for command `set_position`: invalid value: floating point `-1e+308`" + range},
      {"core:window|set_position",
       {{"x", 0}, {"y", 4294967296u}},
       "invalid args `y` for command `set_position`: invalid value: integer `4294967296`" + range},
      {"core:window|monitor_from_point",
       {{"x", 0}, {"y", 1e20}},
       "invalid args `y` for command `monitor_from_point`: invalid value: floating point `1e+20`" + range},
  };
  // The command and its arguments are streamed on failure, so the failing case can be identified.
  for (const auto& c : out_of_range) {
    EXPECT_EQ(call(c.command, c.args), (json{{"rejected", c.refusal}})) << c.command << " " << c.args;
  }
  // Zoom must be strictly above zero, so 0 is refused like a negative value.
  EXPECT_EQ(call("core:webview|set_webview_zoom", {{"value", 0}}),
            (json{{"rejected", "invalid args `value` for command `set_webview_zoom`: expected a number above 0"}}));
  EXPECT_EQ(call("core:window|set_title"),
            (json{{"rejected",
                   "invalid args `title` for command `set_title`: command set_title missing required "
                   "key title"}}));

  // Closing works without a window system, and the closed label disappears from the list.
  EXPECT_EQ(call("core:window|close", {{"label", "other"}}), nullptr);
  EXPECT_EQ(call("core:window|get_all_windows"), json::array({"main"}));
}

// The locale is taken from LC_ALL, then LC_MESSAGES, then LANG. An empty LC_ALL is skipped. The
// codeset after '.' and the modifier after '@' are dropped, and '_' becomes '-'. C, POSIX and
// C.UTF-8 give no locale. A C in LC_ALL stops the search even when LC_MESSAGES is set.
TEST(AppInfo, LocaleFromTheEnvironment) {
  struct Case {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"pt_BR.UTF-8", "de_DE", "en_US", "pt-BR"},
      {"", "de_DE@euro", "en_US", "de-DE"},
      {nullptr, nullptr, "sr_RS.UTF-8@latin", "sr-RS"},
      {nullptr, nullptr, "fr", "fr"},
      {"C", "de_DE", nullptr, std::nullopt},
      {nullptr, nullptr, "POSIX", std::nullopt},
      {nullptr, nullptr, "C.UTF-8", std::nullopt},
      {nullptr, nullptr, nullptr, std::nullopt},
  };
  // A null value unsets the variable, so one case's settings never carry into the next.
  auto set = [](const char* name, const char* value) {
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  };
  // The process environment is changed and left as the last case set it.
  for (const auto& c : cases) {
    set("LC_ALL", c.lc_all);
    set("LC_MESSAGES", c.lc_messages);
    set("LANG", c.lang);
    EXPECT_EQ(user_locale(), c.expected) << (c.lc_all ? c.lc_all : "-") << " " << (c.lang ? c.lang : "-");
  }
}

// A dpkg database of its own, with the packages as dpkg lists them when installed.
void write_installed(const fs::path& dpkg, const std::string& package, const std::string& files) {
  // Appending lets several packages accumulate in one status file, each stanza ended by a blank
  // line. Each package's .list file holds one owned path per line.
  std::ofstream(dpkg / "status", std::ios::app) << "Package: " << package
                                                << "\nStatus: install ok installed\nVersion: 1.0.4\n"
                                                   "Architecture: amd64\nMaintainer: Team <team@example.org>\n"
                                                   "Description: test\n\n";
  std::ofstream(dpkg / "info" / (package + ".list")) << files;
}

TEST(AppInfo, BundleKindFromHowTheExecutableWasInstalled) {
  testing::TempDir dpkg;
  fs::create_directories(dpkg.path() / "info");
  fs::create_directories(dpkg.path() / "updates");
  ::unsetenv("APPIMAGE");
  // With no packages installed and no APPIMAGE, the answer is none.
  EXPECT_EQ(bundle_kind("orvane", dpkg.path()), std::nullopt);
  // /proc/self/exe is a symlink. Canonicalising it gives the real path that a package list must
  // match exactly.
  const std::string self = fs::canonical("/proc/self/exe").string();
  write_installed(dpkg.path(), "orvane", "/.\n/usr\n/usr/bin\n" + self + "\n");
  // A package that lists the folder of the executable, or a longer name, does not own it.
  write_installed(dpkg.path(), "other",
                  "/usr/bin/other\n" + fs::path(self).parent_path().string() + "\n" + self + ".old\n");
  // Only an exact line equal to the executable's path counts. The folder of the executable and
  // "self.old" in "other"'s list do not make it the owner.
  EXPECT_EQ(bundle_kind("orvane", dpkg.path()), "deb");
  EXPECT_EQ(bundle_kind("other", dpkg.path()), std::nullopt);
  ::setenv("APPIMAGE", "/tmp/Orvane.AppImage", 1);
  // APPIMAGE decides the answer even for a package that does not own the executable, so it is
  // unset again for later tests.
  EXPECT_EQ(bundle_kind("other", dpkg.path()), "appimage");
  ::unsetenv("APPIMAGE");
}

}  // namespace
}  // namespace orvane::shell
