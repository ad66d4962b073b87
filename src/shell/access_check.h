// Checks a page's call to a shell command group or plugin against the
// resolved grants of the application context.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/access_control.h"

namespace orvane::shell {

// A call name of the form "core:<group>|<command>" or "plugin:<name>|<command>".
struct GuardedCommand {
  std::string group;    // "core:event", or the plugin's name for plugin commands
  std::string command;  // "listen"
  bool plugin = false;
};

// None when the name is not one of the guarded forms (an application command).
// A guarded prefix without "|<command>" gives an empty command.
std::optional<GuardedCommand> parse_guarded_command(std::string_view name);

// Denied grants win over allowed ones; window patterns are shell globs.
bool is_command_allowed(const AccessControlTables& tables, const GuardedCommand& command,
                        std::string_view window_label);

std::string not_allowed_message(std::string_view name, std::string_view window_label);

}  // namespace orvane::shell
