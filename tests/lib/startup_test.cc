#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <pthread.h>

#include "lib/single_instance.h"
#include "lib/startup.h"
#include "support/temp_dir.h"

namespace orvane::lib {
namespace {

TEST(Startup, BuilderReceivesItsPartsInOrder) {
  auto builder = assemble_builder();
  const std::vector<std::string> expected = {"plugin:native-installer", "plugin:docshare", "scheme:orvane",
                                             "plugin:updater",          "invoke_handler",  "setup"};
  EXPECT_EQ(builder.assembly_order(), expected);
}

TEST(Startup, FatalStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    StartupSteps steps;
    const char* stderr_regex;
  };
  // Writing "window" proves the shell ran; no case may reach it after a failed build.
  auto shell_that_opens_a_window = [](const shell::Builder&, const shell::AppContext&) -> Status {
    std::fputs("window\n", stderr);
    return {};
  };
  const std::vector<Case> cases = {
      {"context build fails",
       {[](const embedded::EmbeddedAssetTable&) -> shell::AppContext { throw std::runtime_error("bad version"); },
        shell_that_opens_a_window},
       "^failed to create the generated context: bad version\n$"},
      {"shell run fails",
       {[](const embedded::EmbeddedAssetTable&) { return shell::AppContext{}; },
        [](const shell::Builder&, const shell::AppContext&) -> Status { return make_error("cannot open display"); }},
       "^error while running Orvane: cannot open display\n$"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(run_with(c.steps), ::testing::ExitedWithCode(FATAL_EXIT_STATUS), c.stderr_regex);
  }
}

TEST(Startup, ContextIsBuiltOnItsOwnThreadAndHandedToTheShell) {
  std::thread::id builder_thread;
  std::string builder_name;
  std::size_t builder_stack = 0;
  bool shell_ran = false;
  StartupSteps steps{[&](const embedded::EmbeddedAssetTable& table) {
                       builder_thread = std::this_thread::get_id();
                       char name[16] = {};
                       if (pthread_getname_np(pthread_self(), name, sizeof name) == 0) builder_name = name;
                       pthread_attr_t attr;
                       if (pthread_getattr_np(pthread_self(), &attr) == 0) {
                         pthread_attr_getstacksize(&attr, &builder_stack);
                         pthread_attr_destroy(&attr);
                       }
                       shell::AppContext context;
                       context.product_name = "built";
                       EXPECT_FALSE(table.embedded_files.empty());
                       return context;
                     },
                     [&](const shell::Builder&, const shell::AppContext& context) -> Status {
                       shell_ran = true;
                       EXPECT_EQ(context.product_name, "built");
                       return {};
                     }};
  run_with(steps);
  EXPECT_TRUE(shell_ran);
  EXPECT_NE(builder_thread, std::this_thread::get_id());
  EXPECT_EQ(builder_name, CONTEXT_THREAD_NAME);
  EXPECT_GE(builder_stack, CONTEXT_STACK_BYTES);
}

// A start on a data folder that a running copy holds hands over to it and
// ends before the shell runs; a start on a folder of its own goes on.
TEST(Startup, StartOnAHeldDataFolderHandsOverWithoutRunningTheShell) {
  // The sockets go into the data folders, which the test removes.
  const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
  const std::string kept_runtime_dir = runtime_dir != nullptr ? runtime_dir : "";
  ::unsetenv("XDG_RUNTIME_DIR");
  testing::TempDir folder;
  const std::filesystem::path held = folder.path() / "held";
  std::filesystem::create_directories(held);
  std::atomic<int> presented{0};
  auto holder = SingleInstance::claim(held, hand_over_socket(held));
  ASSERT_TRUE(holder.ok()) << holder.error();
  ASSERT_EQ(holder->outcome, SingleInstance::Outcome::kFirst);
  holder->instance->serve([&](const std::function<void(bool)>& done) {
    ++presented;
    done(true);
  });

  for (const auto& [data_dir, runs_shell] : {std::pair{held, false}, std::pair{folder.path() / "own", true}}) {
    SCOPED_TRACE(data_dir.string());
    bool shell_ran = false;
    StartupSteps steps{[](const embedded::EmbeddedAssetTable&) { return shell::AppContext{}; },
                       [&](const shell::Builder&, const shell::AppContext&) -> Status {
                         shell_ran = true;
                         return {};
                       },
                       [data_dir](const shell::AppContext&) { return data_dir; }};
    run_with(steps);
    EXPECT_EQ(shell_ran, runs_shell);
  }
  EXPECT_EQ(presented.load(), 1);
  if (runtime_dir != nullptr) ::setenv("XDG_RUNTIME_DIR", kept_runtime_dir.c_str(), 1);
}

}  // namespace
}  // namespace orvane::lib
