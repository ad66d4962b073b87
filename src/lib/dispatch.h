// The single handler of the page's named commands.
#pragma once

#include "shell/invoke.h"

namespace orvane::lib {

// Runs on the UI thread; true when the name is one of the program's commands.
bool dispatch_command(shell::Invoke& call);

}  // namespace orvane::lib
