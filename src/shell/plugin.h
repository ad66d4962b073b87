// Plugins and the set-up hook.
#pragma once

#include <functional>
#include <string>

#include "common/result.h"
#include "shell/invoke.h"

namespace orvane::shell {

class AppHandle;

// Runs on the UI thread. An error of the application's set-up hook is fatal.
using SetupHook = std::function<Status(AppHandle& app)>;

struct Plugin {
  std::string name;
  SetupHook setup;  // may be empty
  // Commands "plugin:<name>|<command>" that the access-control grants allow
  // reach this handler with the bare <command> name. Empty: the plugin offers none.
  CommandHandler commands;
};

}  // namespace orvane::shell
