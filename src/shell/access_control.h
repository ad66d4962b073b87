// Access control for calls from pages to the shell's own command groups and
// to plugin commands. The application's own commands are not listed here and
// need no grant.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvane::shell {

struct Permission {
  std::string identifier;          // e.g. "allow-listen"
  std::vector<std::string> allow;  // command names of the group
  std::vector<std::string> deny;
};

// One table per command group ("core", "core:event", a plugin name, ...).
struct PermissionTable {
  std::string key;
  std::vector<Permission> permissions;
  // Identifiers of the default set; none when the table declares no default.
  std::optional<std::vector<std::string>> default_set;
};

// A command allowed for the windows whose label matches one of the patterns.
struct ResolvedGrant {
  std::string group;    // e.g. "core:event"
  std::string command;  // e.g. "listen"
  std::vector<std::string> window_patterns;
};

struct AccessControlTables {
  std::vector<PermissionTable> tables;
  std::vector<ResolvedGrant> allowed;
  std::vector<ResolvedGrant> denied;
};

}  // namespace orvane::shell
