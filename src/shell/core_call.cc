/*
 * run_core_command looks the name up, builds a CoreCall around the runtime, the call and an
 * argument reader, and settles the page's promise from the answer; the other helpers find the
 * window a window command acts on and the system that answers for it.
 */
#include "shell/core_call.h"

#include "shell/runtime.h"

namespace orvane::shell {

bool run_core_command(const CoreCommandTable& table, Runtime& runtime, const std::string& command, Invoke& call) {
  auto it = table.find(command);
  if (it == table.end()) return false;
  // The reader keeps views of command and the payload, both alive for this call.
  CoreCall core{runtime, call, CoreArgs(command, call.payload)};
  CoreAnswer answer = it->second(core);
  if (!answer) {
    call.resolver.reject_text(answer.error());
    return true;
  }
  // Serialised compactly without ASCII escaping; invalid UTF-8 is replaced rather than throwing.
  call.resolver.resolve(answer->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  return true;
}

Result<WindowSystem*> window_system_of(Runtime& runtime) {
  WindowSystem* system = runtime.window_system();
  if (!system) return make_error("windows cannot be queried or changed in this shell");
  return system;
}

Result<std::shared_ptr<Window>> target_window(CoreCall& call) {
  auto label = call.args.optional_text("label");
  if (!label) return Error{label.error()};
  // An absent or null label means the caller's own window, which must still be open; a non-string
  // label rejects with the reader's error.
  if (!*label) {
    if (!call.call.window || !call.call.window->is_open()) return make_error("the calling window is gone");
    return call.call.window;
  }
  auto window = call.runtime.find_window(**label);
  if (!window) return make_error("no open window is labelled \"" + **label + "\"");
  return window;
}

Result<WindowTarget> window_target(CoreCall& call) {
  auto window = target_window(call);
  if (!window) return Error{window.error()};
  // The window is resolved first, so a bad label is reported even in a shell without a window
  // system.
  auto system = window_system_of(call.runtime);
  if (!system) return Error{system.error()};
  return WindowTarget{*window, *system};
}

}  // namespace orvane::shell
