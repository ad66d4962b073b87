/*
 * Tests the startup sequence that assembles the shell builder, builds the app context off the
 * calling thread and then runs the shell. StartupSteps carries a context-building step, a
 * shell-running step and, in some cases, a step that picks the data folder from the built context.
 * run_with drives these steps, and the tests swap each one for a lambda that records what it saw
 * or fails on purpose. Fatal paths run as death tests that must match the child's whole stderr and
 * exit status. The single-instance test first claims a data folder in this process, so a second
 * start on that folder must hand over to it.
 */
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
#include <sys/stat.h>

#include "lib/single_instance.h"
#include "lib/startup.h"
#include "support/temp_dir.h"

namespace orvane::lib {
namespace {

// The builder must record plugins, the URI scheme, the invoke handler and the setup hook in
// exactly this order, so any reordering inside assemble_builder fails here.
TEST(Startup, BuilderReceivesItsPartsInOrder) {
  auto builder = assemble_builder();
  const std::vector<std::string> expected = {"plugin:native-installer", "plugin:docshare", "scheme:orvane",
                                             "plugin:updater",          "invoke_handler",  "setup"};
  EXPECT_EQ(builder.assembly_order(), expected);
}

TEST(Startup, FatalStops) {
  // Death tests under the threadsafe style re-execute the test binary for the child, which matters
  // because run_with starts its own thread to build the context.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Each case pairs startup steps with a regex anchored at both ends, so the child may print
  // nothing beyond the one expected line.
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
  // Data folders: one whose lock path holds a named pipe, one that cannot be
  // made because a file stands in its parent's place.
  testing::TempDir folder;
  const std::filesystem::path piped = folder.path() / "piped";
  std::filesystem::create_directories(piped);
  // A named pipe sits where the instance lock file belongs, so the lock claim must see a
  // non-regular file and stop. The assertion stops the test early if the pipe cannot be made.
  ASSERT_EQ(::mkfifo((piped / INSTANCE_LOCK_FILE).c_str(), 0600), 0);
  // An empty regular file called "file" means that no path beneath it, such as unmade, can be
  // created, because its parent is not a directory.
  std::fclose(std::fopen((folder.path() / "file").c_str(), "w"));
  const std::filesystem::path unmade = folder.path() / "file" / "cloud.orvane";
  const std::vector<Case> cases = {
      {"the lock's path holds a named pipe",
       {[](const embedded::EmbeddedAssetTable&) { return shell::AppContext{}; }, shell_that_opens_a_window,
        [piped](const shell::AppContext&) { return piped; }},
       "^Orvane cannot start: .*/piped/instance.lock is a named pipe, not Orvane's lock file. Remove it and start "
       "Orvane again.\n$"},
      // Set-up names the folder that could not be made; nothing is said before it.
      {"the data folder cannot be made",
       {[](const embedded::EmbeddedAssetTable&) { return shell::AppContext{}; },
        [](const shell::Builder&, const shell::AppContext&) -> Status {
          // The expected text comes from this shell step, so an unmakeable data folder alone does
          // not stop startup before the shell runs.
          return make_error("Failed to setup app: could not create asset versions directory");
        },
        [unmade](const shell::AppContext&) { return unmade; }},
       "^error while running Orvane: Failed to setup app: could not create asset versions directory\n$"},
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
    // Each case must end the child with FATAL_EXIT_STATUS. A case that returned normally, or that
    // printed "window" after a failed build, would not match.
    EXPECT_EXIT(run_with(c.steps), ::testing::ExitedWithCode(FATAL_EXIT_STATUS), c.stderr_regex);
  }
}

TEST(Startup, ContextIsBuiltOnItsOwnThreadAndHandedToTheShell) {
  std::thread::id builder_thread;
  std::string builder_name;
  std::size_t builder_stack = 0;
  bool shell_ran = false;
  // The builder step records the thread it runs on, that thread's name and its stack size, so the
  // checks after run_with can inspect them.
  StartupSteps steps{[&](const embedded::EmbeddedAssetTable& table) {
                       builder_thread = std::this_thread::get_id();
                       char name[16] = {};
                       // A 16-byte buffer fits the longest thread name Linux allows, including its
                       // terminating null.
                       if (pthread_getname_np(pthread_self(), name, sizeof name) == 0) builder_name = name;
                       pthread_attr_t attr;
                       // pthread_getattr_np reports the attributes of the running thread, and they
                       // are destroyed once the stack size is read.
                       if (pthread_getattr_np(pthread_self(), &attr) == 0) {
                         pthread_attr_getstacksize(&attr, &builder_stack);
                         pthread_attr_destroy(&attr);
                       }
                       shell::AppContext context;
                       context.product_name = "built";
                       // The asset table handed to the builder must already hold the embedded
                       // files.
                       EXPECT_FALSE(table.embedded_files.empty());
                       return context;
                     },
                     [&](const shell::Builder&, const shell::AppContext& context) -> Status {
                       shell_ran = true;
                       // The shell must receive the same context the builder returned, which is
                       // recognised by its product name.
                       EXPECT_EQ(context.product_name, "built");
                       return {};
                     }};
  run_with(steps);
  EXPECT_TRUE(shell_ran);
  EXPECT_NE(builder_thread, std::this_thread::get_id());
  EXPECT_EQ(builder_name, CONTEXT_THREAD_NAME);
  // The check is at-least rather than equal, because the system may round the requested stack size
  // up.
  EXPECT_GE(builder_stack, CONTEXT_STACK_BYTES);
}

// A start on a data folder that a running copy holds hands over to it and
// ends before the shell runs; a start on a folder of its own goes on.
TEST(Startup, StartOnAHeldDataFolderHandsOverWithoutRunningTheShell) {
  testing::TempDir folder;
  const std::filesystem::path held = folder.path() / "held";
  std::filesystem::create_directories(held);
  std::atomic<int> presented{0};
  // This process claims the folder first under the hand-over name derived from that folder, so a
  // later start on it finds the folder held.
  auto holder = SingleInstance::claim(held, hand_over_name(held));
  ASSERT_TRUE(holder.ok()) << holder.error();
  ASSERT_EQ(holder->outcome, SingleInstance::Outcome::kFirst);
  // Every hand-over is counted and answered with success through done(true).
  holder->instance->serve([&](const std::function<void(bool)>& done) {
    ++presented;
    done(true);
  });

  // The held folder must hand over without running the shell, while a fresh folder "own" must run
  // it.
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
  // Exactly one hand-over arrives, and it comes from the start on the held folder.
  EXPECT_EQ(presented.load(), 1);
}

}  // namespace
}  // namespace orvane::lib
