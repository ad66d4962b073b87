// Running one of the shell's own commands from a group's table: the command
// reads its arguments, does its work on the UI thread and gives its answer
// or an error text, which settles the page's promise.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "shell/core_args.h"
#include "shell/invoke.h"
#include "shell/window_system.h"

namespace orvane::shell {

class Runtime;

struct CoreCall {
  Runtime& runtime;
  Invoke& call;
  CoreArgs args;
};

using CoreAnswer = Result<nlohmann::ordered_json>;
using CoreCommand = CoreAnswer (*)(CoreCall& call);
using CoreCommandTable = std::map<std::string_view, CoreCommand>;

// False when the table has no such command; otherwise the call is settled.
bool run_core_command(const CoreCommandTable& table, Runtime& runtime, const std::string& command, Invoke& call);

// The backend's window system, or an error when this shell has none.
Result<WindowSystem*> window_system_of(Runtime& runtime);

// The window named by the optional argument `label`, else the caller's own.
Result<std::shared_ptr<Window>> target_window(CoreCall& call);

struct WindowTarget {
  std::shared_ptr<Window> window;
  WindowSystem* system;
};

// The target window with the window system that answers for it.
Result<WindowTarget> window_target(CoreCall& call);

}  // namespace orvane::shell
