// The shell's own commands that pages reach through granted "core:" names:
// the event group (listen, unlisten, emit, emit_to) here; the other groups
// are routed to their own files.
#include <string>

#include "shell/core_window_commands.h"
#include "shell/runtime.h"

namespace orvane::shell {

namespace {

// Only a JSON object counts; raw bytes or a JSON array, string or number give nullptr, which the
// event commands turn into a rejection.
const nlohmann::json* object_payload(const Invoke& call) {
  const auto* json = std::get_if<nlohmann::json>(&call.payload);
  return json && json->is_object() ? json : nullptr;
}

// The pointer points into args and is good only while args lives; nullptr means the key is absent,
// which differs from a JSON null.
const nlohmann::json* member(const nlohmann::json& args, const char* key) {
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

// A target given as a label text or as {kind, label}; empty means any window.
std::string target_label(const nlohmann::json* target) {
  // A missing target means any window, like an empty label.
  if (!target) return {};
  if (target->is_string()) return target->get<std::string>();
  if (target->is_object()) {
    const auto* kind = member(*target, "kind");
    const auto* label = member(*target, "label");
    // A kind of "Any" wins over a label, so {"kind": "Any", "label": "main"} gives an empty label;
    // another kind with a string label gives that label, and a bare "main" gives "main".
    if (kind && kind->is_string() && kind->get<std::string>() == "Any") return {};
    if (label && label->is_string()) return label->get<std::string>();
  }
  return {};
}

}  // namespace

// Hands the other groups on by name and answers false for an unknown group or event command; each
// event command answers true after resolving or rejecting the call.
bool Runtime::handle_core_command(const std::string& group, const std::string& command, Invoke& call) {
  if (group == "core:app") return handle_app_command(*this, command, call);
  if (group == "core:path") return handle_path_command(*this, command, call);
  if (group == "core:window") return handle_window_command(*this, command, call);
  if (group == "core:webview") return handle_webview_command(*this, command, call);
  if (group == "core:image") return handle_image_command(command, call);
  if (group == "core:menu") return handle_menu_command(command, call);
  if (group == "core:tray") return handle_tray_command(command, call);
  if (group == "core:resources") return handle_resources_command(command, call);
  if (group != "core:event") return false;
  if (command != "listen" && command != "unlisten" && command != "emit" && command != "emit_to") return false;

  const Resolver& resolver = call.resolver;
  const nlohmann::json* args = object_payload(call);
  if (!args) {
    resolver.reject_text("invalid args for command core:event|" + command + ": expected an object");
    return true;
  }
  const auto* event = member(*args, "event");
  if (!event || !event->is_string() || !is_valid_event_name(event->get<std::string>())) {
    resolver.reject_text("invalid args `event` for command core:event|" + command +
                         ": event names may only hold letters, digits, '-', '/', ':' and '_'");
    return true;
  }
  const std::string name = event->get<std::string>();

  if (command == "listen") {
    const auto* handler = member(*args, "handler");
    // Zero and anything that is not an unsigned integer, such as -1 or 2.5, are refused as
    // handlers.
    if (!handler || !handler->is_number_unsigned() || handler->get<std::uint64_t>() == 0) {
      resolver.reject_text("invalid args `handler` for command core:event|listen: expected a callback number");
      return true;
    }
    // The listener is kept under the calling webview's label; the page gets back the id
    // events_.listen answers, which unlisten takes as eventId.
    resolver.resolve(nlohmann::json(events_.listen(call.webview_label, name, handler->get<long long>())));
    return true;
  }
  if (command == "unlisten") {
    const auto* id = member(*args, "eventId");
    if (!id || !id->is_number_unsigned()) {
      resolver.reject_text("invalid args `eventId` for command core:event|unlisten: expected an event id");
      return true;
    }
    // Only the caller's own listeners are looked up; the call resolves to null whatever unlisten
    // found.
    events_.unlisten(call.webview_label, name, id->get<std::uint64_t>());
    resolver.resolve(nlohmann::json(nullptr));
    return true;
  }
  const auto* payload = member(*args, "payload");
  // emit leaves only empty so every window hears the event; emit_to with target "settings" limits
  // it to that label, and a missing target reaches every window.
  std::string only = command == "emit_to" ? target_label(member(*args, "target")) : std::string();
  deliver_event(name, payload ? nlohmann::ordered_json(*payload) : nlohmann::ordered_json(nullptr), only);
  resolver.resolve(nlohmann::json(nullptr));
  return true;
}

}  // namespace orvane::shell
