/*
 * Wires up and runs the program: it assembles the builder, then builds the generated context on a
 * large-stack thread and joins it. When a data-folder step is given, it claims the folder, and it
 * finally hands the builder and context to the shell run. Failures along this path go through
 * fatal_stop, which ends the process at once without running destructors or atexit handlers.
 */
#include "lib/startup.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "lib/dispatch.h"
#include "lib/plugins.h"
#include "lib/scheme_request.h"
#include "lib/setup.h"
#include "lib/single_instance.h"
#include "updater/updater_plugin.h"

namespace orvane::lib {

void fatal_stop(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  // Flushed explicitly because _Exit does not flush stdio buffers.
  std::fflush(stderr);
  std::_Exit(FATAL_EXIT_STATUS);
}

namespace {

// The updater's setup reads the app config. Only when it succeeds is the plugin moved into
// app-managed state; a failed status is returned unchanged.
shell::Plugin updater_shell_plugin() {
  return shell::Plugin{std::string(updater::PLUGIN_NAME),
                       [](shell::AppHandle& app) -> Status {
                         auto plugin = updater::updater_plugin();
                         if (auto status = plugin.setup(app.config()); !status) return status;
                         app.manage(std::move(plugin));
                         return {};
                       },
                       {}};
}

// Shared with the context thread. The starting thread reads context and failure only after
// pthread_join, so no lock is needed.
struct ContextJob {
  const StartupSteps* steps;
  embedded::EmbeddedAssetTable table;
  std::optional<shell::AppContext> context;
  std::string failure;
};

void* context_thread_main(void* arg) {
  // Named from inside: Linux thread names hold at most 15 characters, and a
  // name set by the starting thread could race with this thread's end.
  pthread_setname_np(pthread_self(), CONTEXT_THREAD_NAME);
  auto* job = static_cast<ContextJob*>(arg);
  // Caught here because an exception leaving a pthread start routine would terminate the process;
  // the text is kept for the fatal stop.
  try {
    job->context = job->steps->build_context(std::move(job->table));
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "unknown error";
  }
  return nullptr;
}

// Builds the context on a thread with an 8 MiB stack and waits for it.
shell::AppContext build_context_on_thread(const StartupSteps& steps, embedded::EmbeddedAssetTable table) {
  ContextJob job{&steps, std::move(table), std::nullopt, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, CONTEXT_STACK_BYTES);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, context_thread_main, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal_stop(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  pthread_join(thread, nullptr);
  // No context means the build threw; failure then holds what() or "unknown error".
  if (!job.context) fatal_stop("failed to create the generated context: " + job.failure);
  return std::move(*job.context);
}

}  // namespace

shell::Builder assemble_builder() {
  auto builder = shell::Builder::with_defaults();
  builder.plugin(native_installer_plugin())
      .plugin(docshare_plugin())
      .register_uri_scheme(SCHEME_NAME, respond_scheme_request)
      .plugin(updater_shell_plugin())
      .invoke_handler(dispatch_command)
      .setup(setup_app);
  return builder;
}

void run_with(const StartupSteps& steps) {
  auto builder = assemble_builder();
  auto context = build_context_on_thread(steps, embedded::compiled_in_table());
  // The context comes first because the data folder path is computed from it; on a hand-over, the
  // builder and context are dropped unused.
  if (steps.data_dir) {
    Result<bool> goes_on = claim_data_folder(steps.data_dir(context));
    if (!goes_on.ok()) fatal_stop(goes_on.error());
    if (!*goes_on) return;
  }
  if (auto status = steps.run_shell(std::move(builder), std::move(context)); !status) {
    fatal_stop("error while running Orvane: " + status.error());
  }
}

}  // namespace orvane::lib
