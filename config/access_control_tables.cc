/*
 * Turns the compiled-in permission tables into the shell's run-time form. It builds a core table
 * whose default set lists the CORE_DEFAULT references, then one table per group with an allow and
 * a deny permission for each command. It finishes with one allowed entry per resolved grant, each
 * carrying the granted window pattern.
 */
#include <string>

#include "access_control_grants.h"
#include "glob_pattern.h"

namespace orvane::config::acl {
namespace {

// Underscores become hyphens, so a command "set_title" gets the permission names "allow-set-title"
// and "deny-set-title".
std::string permission_suffix(std::string_view command) {
  std::string suffix(command);
  for (char& c : suffix) {
    if (c == '_') c = '-';
  }
  return suffix;
}

shell::PermissionTable group_table(const GroupDef& group) {
  shell::PermissionTable table;
  table.key = std::string(group.key);
  std::vector<std::string> default_set;
  for (const auto& command : group.commands) {
    std::string suffix = permission_suffix(command.name);
    table.permissions.push_back({"allow-" + suffix, {std::string(command.name)}, {}});
    table.permissions.push_back({"deny-" + suffix, {}, {std::string(command.name)}});
    if (command.in_default) default_set.push_back("allow-" + suffix);
  }
  // A group without a default set leaves default_set unset, even when some of its commands are
  // marked in_default.
  if (group.has_default) table.default_set = std::move(default_set);
  return table;
}

}  // namespace

Result<shell::AccessControlTables> access_control_tables() {
  shell::AccessControlTables tables;

  shell::PermissionTable core;
  core.key = std::string(CORE_KEY);
  core.default_set = std::vector<std::string>(CORE_DEFAULT.begin(), CORE_DEFAULT.end());
  tables.tables.push_back(std::move(core));
  for (const auto& group : GROUPS) tables.tables.push_back(group_table(group));

  for (const auto& grant : RESOLVED_GRANTS) {
    // A pattern that fails the check ends the whole call with its error text, so no partly filled
    // allowed list is returned.
    if (auto checked = check_glob_pattern(GRANTED_WINDOW_PATTERN); !checked) return Error{checked.error()};
    tables.allowed.push_back(
        {std::string(grant.group), std::string(grant.command), {std::string(GRANTED_WINDOW_PATTERN)}});
  }
  return tables;
}

}  // namespace orvane::config::acl
