// The resources group: a page closes one of its window's resources by id.
#include "shell/core_group.h"
#include "shell/runtime.h"

namespace orvane::shell {

bool Runtime::handle_resources_command(const std::string& command, Invoke& call) {
  if (command != "close") return false;
  CoreArgs args("core:resources|close", call.payload);
  Result<std::uint32_t> rid = args.u32("rid");
  Status closed = rid ? resources_.close(call.webview_label, *rid) : Status(Error{rid.error()});
  settle(call.resolver, closed ? Result<nlohmann::json>(nullptr) : Result<nlohmann::json>(Error{closed.error()}));
  return true;
}

}  // namespace orvane::shell
