// The application builder: collects plugins, URL schemes, the command
// handler and the set-up hook, then runs the application.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"
#include "shell/app_context.h"
#include "shell/invoke.h"
#include "shell/plugin.h"
#include "shell/runtime.h"
#include "shell/scheme.h"

namespace orvane::shell {

class Builder {
 public:
  // The shell's defaults: no plugin, no scheme, a command handler that
  // handles no name and a set-up hook that does nothing.
  static Builder with_defaults();

  Builder& plugin(Plugin plugin);
  Builder& register_uri_scheme(std::string name, SchemeHandler handler);
  // Replaces the default handler.
  Builder& invoke_handler(CommandHandler handler);
  // Replaces the default hook.
  Builder& setup(SetupHook hook);

  // What was added, in order: "plugin:<name>", "scheme:<name>",
  // "invoke_handler", "setup".
  const std::vector<std::string>& assembly_order() const { return order_; }

  // Runs the application on the WebKitGTK backend on the calling thread until
  // it exits (defined by the orvane_shell_gtk target). The builder's parts
  // are handed over: run a builder once.
  Status run(AppContext context);
  // The data folder that run() gives the application (orvane_shell_gtk),
  // known before it starts.
  static std::filesystem::path data_dir(const AppContext& context);
  // Runs on the given backend; tests use the in-process one.
  Status run_with(AppContext context, Runtime& runtime);

 private:
  Builder() = default;
  Assembly assembly_;
  std::vector<std::string> order_;
};

}  // namespace orvane::shell
