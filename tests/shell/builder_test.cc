/*
 * Tests the shell Builder, the app handle and the state registry, with an in-process runtime in
 * place of a real window system. Builder records the order in which its parts were added. Running
 * an InProcessApp calls the plugin hooks in order, opens the windows and then calls the setup
 * hook. Failures come back from wait_exit, except a setup hook failure, which ends the process.
 * StateRegistry keeps the first value stored for each type.
 */
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/shell.h"
#include "support/shell/in_process_runtime.h"
#include "test_context.h"

namespace orvane::shell {
namespace {

using testing::InProcessApp;
using testing::InProcessRuntime;
using testing::test_context;

// The hook records "plugin <name>" when a log is given and always succeeds. The third member is
// left null.
Plugin named(const std::string& name, std::vector<std::string>* log = nullptr) {
  return Plugin{name,
                [log, name](AppHandle&) {
                  if (log) log->push_back("plugin " + name);
                  return Status{};
                },
                nullptr};
}

TEST(ShellBuilder, RecordsAssemblyOrder) {
  auto builder = Builder::with_defaults();
  builder.plugin(named("native-installer"))
      .plugin(named("docshare"))
      .register_uri_scheme("orvane", [](const SchemeRequestContext&, const HttpRequest&, const Responder&) {})
      .plugin(named("updater"))
      .invoke_handler([](Invoke&) { return false; })
      .setup([](AppHandle&) { return Status{}; });
  EXPECT_EQ(builder.assembly_order(),
            (std::vector<std::string>{"plugin:native-installer", "plugin:docshare", "scheme:orvane", "plugin:updater",
                                      "invoke_handler", "setup"}));
  // A fresh builder has recorded nothing.
  EXPECT_TRUE(Builder::with_defaults().assembly_order().empty());
}

TEST(ShellBuilder, RunsPluginHooksInOrderThenWindowsThenSetupHook) {
  std::vector<std::string> log;
  std::mutex mutex;
  auto builder = Builder::with_defaults();
  // The setup hook and the test both take the mutex around the log.
  builder.plugin(named("first", &log)).plugin(named("second", &log)).setup([&](AppHandle& app) {
    std::lock_guard lock(mutex);
    // "setup with window" proves the main window exists before the setup hook runs.
    log.emplace_back(app.get_window("main") ? "setup with window" : "setup without window");
    return Status{};
  });
  InProcessApp app(std::move(builder), test_context());
  std::lock_guard lock(mutex);
  EXPECT_EQ(log, (std::vector<std::string>{"plugin first", "plugin second", "setup with window"}));
}

TEST(ShellBuilder, RunFailures) {
  struct Case {
    std::string name;
    std::function<void(Builder&)> assemble;
    InProcessRuntime::Options options;
    std::string error;
  };
  InProcessRuntime::Options no_display;
  // init_error makes the runtime fail while starting the window system, before any plugin runs.
  no_display.init_error = "cannot open display";
  std::vector<Case> cases = {
      {"no display", [](Builder&) {}, no_display, "could not initialise the window system: cannot open display"},
      {"plugin hook fails",
       [](Builder& b) {
         b.plugin(Plugin{"broken", [](AppHandle&) { return Status(make_error("no luck")); }, nullptr});
       },
       {},
       "plugin broken failed to set up: no luck"},
      {"plugin twice", [](Builder& b) { b.plugin(named("a")).plugin(named("a")); }, {}, "plugin a was added twice"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto builder = Builder::with_defaults();
    c.assemble(builder);
    InProcessApp app(std::move(builder), test_context(), c.options);
    // wait_exit returns the status the run ended with.
    Status status = app.wait_exit();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), c.error);
  }
}

TEST(ShellBuilder, RunReturnsWhenTheLastWindowCloses) {
  auto builder = Builder::with_defaults();
  InProcessApp app(std::move(builder), test_context());
  // The main window is closed on the UI thread. Because it is the last window, the run then
  // returns success.
  auto status = app.runtime().on_ui([&] { return app.runtime().find_window("main")->close(); });
  EXPECT_TRUE(status.ok());
  EXPECT_TRUE(app.wait_exit().ok());
}

TEST(ShellBuilder, SetupHookFailureStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A failing setup hook ends the child with SETUP_FAILURE_EXIT_STATUS and exactly this one line
  // on stderr.
  EXPECT_EXIT(
      {
        auto builder = Builder::with_defaults();
        builder.setup([](AppHandle&) { return Status(make_error("missing main window configuration")); });
        InProcessApp app(std::move(builder), test_context());
        (void)app.wait_exit();
      },
      ::testing::ExitedWithCode(SETUP_FAILURE_EXIT_STATUS),
      "^Failed to setup app: error encountered during setup hook: missing main window configuration\n$");
}

TEST(ShellAppHandle, PathsComeFromThePlatformAndTheIdentifier) {
  InProcessRuntime::Options options;
  options.user_data_dir = "/data/home/.local/share";
  options.home_dir = "/data/home";
  InProcessApp app(Builder::with_defaults(), test_context(), options);
  auto handle = app.runtime().handle();
  // The data folder is the platform's user data folder followed by the identifier from
  // test_context.
  EXPECT_EQ(handle.data_dir(), "/data/home/.local/share/test.orvane.app");
  EXPECT_EQ(handle.home_dir(), "/data/home");
  EXPECT_EQ(handle.config().identifier, "test.orvane.app");
}

// The mutex member makes Store neither copyable nor movable, so it can only be stored through
// manage_shared.
struct Store {
  explicit Store(int v) : value(v) {}
  std::mutex lock;  // not movable, like the asset store
  int value;
};

// A second manage for a type already present returns false and keeps the first value. try_state
// gives null for a type never stored.
TEST(ShellStateRegistry, KeepsTheFirstValueOfEachType) {
  StateRegistry registry;
  EXPECT_EQ(registry.try_state<int>(), nullptr);
  EXPECT_TRUE(registry.manage<int>(1));
  EXPECT_FALSE(registry.manage<int>(2));
  EXPECT_TRUE(registry.manage<std::string>("text"));
  EXPECT_TRUE(registry.manage_shared(std::make_shared<Store>(7)));
  EXPECT_FALSE(registry.manage_shared(std::make_shared<Store>(8)));
  EXPECT_EQ(*registry.try_state<int>(), 1);
  EXPECT_EQ(*registry.try_state<std::string>(), "text");
  EXPECT_EQ(registry.try_state<Store>()->value, 7);
  EXPECT_EQ(registry.try_state<double>(), nullptr);
}

TEST(ShellStateRegistry, SharedThroughTheHandleAcrossThreads) {
  InProcessApp app(Builder::with_defaults(), test_context());
  auto handle = app.runtime().handle();
  std::vector<std::thread> threads;
  threads.reserve(8);
  std::atomic<int> inserted{0};
  for (int i = 0; i < 8; ++i) {
    // Eight threads race to store an int through the handle, and exactly one of them may succeed.
    threads.emplace_back([&, i] { inserted += handle.manage<int>(i) ? 1 : 0; });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(inserted.load(), 1);
  EXPECT_NE(handle.try_state<int>(), nullptr);
}

}  // namespace
}  // namespace orvane::shell
