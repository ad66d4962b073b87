// Start-up: assembles the shell, builds the compiled-in context on a thread
// of its own and runs the shell on the calling (main) thread, which stays the
// UI thread for the life of the process.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

#include "common/result.h"
#include "embedded/embedded_asset_table.h"
#include "shell/app_context.h"
#include "shell/builder.h"

namespace orvane::lib {

inline constexpr std::size_t CONTEXT_STACK_BYTES = std::size_t{8} * 1024 * 1024;
inline constexpr int FATAL_EXIT_STATUS = 101;
// The name of the thread that creates the generated context (at most 15 characters).
inline constexpr const char* CONTEXT_THREAD_NAME = "create-context";

// The builder with the shell's defaults and, in this order: the plugins
// `native-installer` and `docshare`, the scheme `orvane`, the updater, the
// command handler and the set-up hook.
shell::Builder assemble_builder();

// What `run` is made of; tests replace the context builder or the shell run.
struct StartupSteps {
  std::function<shell::AppContext(embedded::EmbeddedAssetTable)> build_context;
  std::function<Status(shell::Builder, shell::AppContext)> run_shell;
  // The data folder that the shell will use; when set, a start on a folder
  // that another running copy holds hands over to it instead (single_instance.h).
  std::function<std::filesystem::path(const shell::AppContext&)> data_dir = nullptr;
};

StartupSteps product_startup_steps();

// A stop of start-up: the message as one line on standard error, exit 101.
[[noreturn]] void fatal_stop(const std::string& message);

// Runs the program (defined with the executables). Returns only when the shell's run ends without an error,
// or at once when another copy runs on the same data folder; every failure before that is a fatal stop with
// exit status 101.
void run();
void run_with(const StartupSteps& steps);

}  // namespace orvane::lib
