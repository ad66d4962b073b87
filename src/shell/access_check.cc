/*
 * Splits guarded call names into a group and a command. It then decides from the resolved allow
 * and deny grants whether a window may make the call.
 */
#include "shell/access_check.h"

#include <fnmatch.h>

#include <algorithm>

namespace orvane::shell {

std::optional<GuardedCommand> parse_guarded_command(std::string_view name) {
  bool plugin = name.starts_with("plugin:");
  if (!plugin && !name.starts_with("core:")) return std::nullopt;
  GuardedCommand out;
  out.plugin = plugin;
  // "core:event|listen" gives group "core:event" and command "listen". "plugin:updater|check"
  // drops the prefix and gives group "updater".
  auto bar = name.find('|');
  std::string_view group = name.substr(0, bar);
  if (plugin) group.remove_prefix(std::string_view("plugin:").size());
  out.group = std::string(group);
  if (bar != std::string_view::npos) out.command = std::string(name.substr(bar + 1));
  return out;
}

namespace {

bool grant_matches(const ResolvedGrant& grant, const GuardedCommand& command, const std::string& label) {
  if (grant.group != command.group || grant.command != command.command) return false;
  return std::any_of(grant.window_patterns.begin(), grant.window_patterns.end(),
                     [&](const std::string& pattern) { return ::fnmatch(pattern.c_str(), label.c_str(), 0) == 0; });
}

}  // namespace

bool is_command_allowed(const AccessControlTables& tables, const GuardedCommand& command,
                        std::string_view window_label) {
  // A call without a command is always refused, before any grant is looked at.
  if (command.command.empty()) return false;
  std::string label(window_label);
  auto matches = [&](const ResolvedGrant& g) { return grant_matches(g, command, label); };
  // A grant matches only when its group and command are equal to the call's and one of its window
  // patterns is accepted by fnmatch for the label. Any matching deny refuses the call.
  if (std::any_of(tables.denied.begin(), tables.denied.end(), matches)) return false;
  return std::any_of(tables.allowed.begin(), tables.allowed.end(), matches);
}

std::string not_allowed_message(std::string_view name, std::string_view window_label) {
  return std::string(name) + " not allowed. No permission grants it to the window \"" + std::string(window_label) +
         "\"";
}

}  // namespace orvane::shell
