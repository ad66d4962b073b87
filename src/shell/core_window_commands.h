// The shell's command groups "core:app", "core:path", "core:window" and
// "core:webview" (see reference/ beside this file for their arguments and
// answers). Each handler runs on the UI thread, settles the call and
// returns true when the group has the command; false leaves the call to the
// caller's "not found" answer.
#pragma once

#include <string>

#include "shell/invoke.h"

namespace orvane::shell {

class Runtime;

bool handle_app_command(Runtime& runtime, const std::string& command, Invoke& call);
bool handle_path_command(Runtime& runtime, const std::string& command, Invoke& call);
bool handle_window_command(Runtime& runtime, const std::string& command, Invoke& call);
bool handle_webview_command(Runtime& runtime, const std::string& command, Invoke& call);

}  // namespace orvane::shell
