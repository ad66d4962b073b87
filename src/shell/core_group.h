// Helpers shared by the shell's command groups that work on resources.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "shell/core_args.h"
#include "shell/invoke.h"
#include "shell/resource_table.h"

namespace orvane::shell {

// Resolves the call with the answer, or rejects it with the error text.
inline void settle(const Resolver& resolver, const Result<nlohmann::json>& answer) {
  if (answer) {
    resolver.resolve(*answer);
  } else {
    resolver.reject_text(answer.error());
  }
}

// The resource whose id the page gave under `key`, as a T.
template <typename T>
Result<std::shared_ptr<T>> resource_arg(const CoreArgs& args, std::string_view key, const ResourceTable& table,
                                        const std::string& owner) {
  Result<std::uint32_t> rid = args.u32(key);
  if (!rid) return Error{rid.error()};
  return table.get_as<T>(owner, *rid);
}

// The same, where a missing or null id means none.
template <typename T>
Result<std::shared_ptr<T>> optional_resource_arg(const CoreArgs& args, std::string_view key, const ResourceTable& table,
                                                 const std::string& owner) {
  Result<std::optional<std::uint32_t>> rid = args.optional_u32(key);
  if (!rid) return Error{rid.error()};
  if (!*rid) return std::shared_ptr<T>();
  return table.get_as<T>(owner, **rid);
}

}  // namespace orvane::shell
