// Grants resolved at compile time from the tables of access_control_data.h,
// and their run-time form for the application context.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string_view>

#include "access_control_data.h"
#include "common/result.h"
#include "shell/access_control.h"

namespace orvane::config::acl {

constexpr const GroupDef& find_group(std::string_view key) {
  for (const auto& group : GROUPS) {
    if (group.key == key) return group;
  }
  throw std::logic_error("unknown permission table");  // a compile error in constant evaluation
}

// "core:event:default" names the default set of the table "core:event".
constexpr const GroupDef& group_of_default_set(std::string_view reference) {
  constexpr std::string_view suffix = ":default";
  if (!reference.ends_with(suffix)) throw std::logic_error("not a default-set reference");
  return find_group(reference.substr(0, reference.size() - suffix.size()));
}

template <typename Visit>
constexpr void for_each_granted(Visit visit) {
  static_assert(GRANTED_PERMISSION == "core:default");
  for (std::string_view reference : CORE_DEFAULT) {
    const GroupDef& group = group_of_default_set(reference);
    if (!group.has_default) continue;
    for (const auto& command : group.commands) {
      if (command.in_default) visit(GrantDef{group.key, command.name});
    }
  }
}

constexpr std::size_t count_granted() {
  std::size_t count = 0;
  for_each_granted([&](GrantDef) { ++count; });
  return count;
}

inline constexpr auto RESOLVED_GRANTS = [] {
  std::array<GrantDef, count_granted()> grants{};
  std::size_t next = 0;
  for_each_granted([&](GrantDef grant) { grants[next++] = grant; });
  return grants;
}();

static_assert(RESOLVED_GRANTS.size() == 92);

// The thirteen tables and the resolved grants; fails when a grant's window
// pattern is not a valid glob pattern.
Result<shell::AccessControlTables> access_control_tables();

}  // namespace orvane::config::acl
