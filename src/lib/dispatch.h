// The single handler of the page's named commands: the table of the 13
// commands, each with its mode, its page arguments and its body.
#pragma once

#include <string_view>
#include <vector>

#include "lib/async_runtime.h"
#include "lib/command_runner.h"
#include "shell/invoke.h"

namespace orvane::lib {

struct CommandRow {
  std::string_view name;
  CommandMode mode;
  CallRunner run;  // empty while the body is not built: the name is unhandled
};

const std::vector<CommandRow>& command_table();

// Runs on the UI thread; true when the call was handled. A synchronous
// command runs and settles before this returns; an asynchronous one is moved
// into a task on `runtime` and this returns before its arguments are read.
// An unhandled call is left untouched (the shell answers "Command {} not found").
bool dispatch_command_on(shell::Invoke& call, AsyncRuntime& runtime);
// The same with the rows of `table`.
bool dispatch_from(const std::vector<CommandRow>& table, shell::Invoke& call, AsyncRuntime& runtime);
// The same on the program's runtime; the shell's command handler.
bool dispatch_command(shell::Invoke& call);

}  // namespace orvane::lib
