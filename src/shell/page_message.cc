// The native end of the call channel: checks where a call comes from, reads
// it and routes it to the shell's own commands, a plugin or the application's
// command handler.
#include <exception>
#include <optional>
#include <string>

#include "common/log.h"
#include "json/tokenizer.h"
#include "shell/access_check.h"
#include "shell/app_shared.h"
#include "shell/bridge_script.h"
#include "shell/message_repair.h"
#include "shell/runtime.h"

namespace orvane::shell {

namespace {

constexpr const char* LOG_TARGET = "orvane_shell";

bool is_app_page(const std::vector<std::string>& schemes, const std::string& url) {
  for (const auto& scheme : schemes) {
    std::string origin = scheme + "://localhost";
    if (url == origin || url.starts_with(origin + "/") || url.starts_with(origin + "?") ||
        url.starts_with(origin + "#")) {
      return true;
    }
  }
  return false;
}

bool read_callback_id(const nlohmann::json& message, const char* key, long long& out) {
  auto it = message.find(key);
  if (it == message.end() || !it->is_number_integer()) return false;
  out = it->get<long long>();
  return out > 0;
}

// Bytes arrive as an array of numbers 0..255.
bool read_bytes(const nlohmann::json& value, std::vector<std::uint8_t>& out) {
  if (!value.is_array()) return false;
  out.reserve(value.size());
  for (const auto& element : value) {
    if (!element.is_number_unsigned() || element.get<std::uint64_t>() > 255) return false;
    out.push_back(static_cast<std::uint8_t>(element.get<std::uint64_t>()));
  }
  return true;
}

// The channel's answer to a message that did not come from the bridge of
// an application page.
std::string origin_refusal(const nlohmann::json& message) {
  if (message.is_object()) {
    auto cmd = message.find("cmd");
    if (cmd != message.end() && cmd->is_string()) {
      return "Command " + cmd->get<std::string>() + " not allowed from this origin";
    }
  }
  return "Calls are not allowed from this origin";
}

}  // namespace

// Page content reaches this handler only through the bridge: the message
// handler belongs to this web view's own content manager; the bridge is
// injected only into the top frame of pages of the application's scheme
// origins and keeps the per-process token in its closure, where no other
// script (a framed foreign page included) can read it. Anything else that
// reaches the channel, from another origin (after a navigation away) or
// without the token (another frame, or a hand-made message), is answered
// with a rejection and goes no further.
std::optional<std::string> Runtime::on_page_message(WebView& webview, const std::string& page_url,
                                                    const std::string& body) {
  // Nesting deeper than the JSON reader's limit is unreadable too: parsing it
  // would cost memory with every level.
  const auto parse = [](const std::string& text) {
    return json::check_well_formed(text) ? nlohmann::json::parse(text, nullptr, false)
                                         : nlohmann::json(nlohmann::json::value_t::discarded);
  };
  auto message = parse(body);
  // A lone surrogate or a bad byte in any text makes the whole message
  // unreadable; read past them only to find whom to answer, so that the
  // page's promise still settles.
  const bool unreadable_text = message.is_discarded();
  if (unreadable_text) message = parse(replace_unreadable_characters(body));
  if (!is_app_page(scheme_names_, page_url)) {
    ORVANE_WARN(LOG_TARGET, "call from a foreign page refused: {}", page_url);
    return origin_refusal(message);
  }
  if (message.is_discarded() || !message.is_object()) {
    ORVANE_WARN(LOG_TARGET, "unreadable call refused");
    return std::string("invalid call: the message could not be read");
  }
  auto token = message.find("token");
  if (token == message.end() || !token->is_string() || token->get<std::string>() != token_) {
    ORVANE_WARN(LOG_TARGET, "call without the bridge token refused");
    return origin_refusal(message);
  }
  long long callback = 0, error = 0;
  if (!read_callback_id(message, "callback", callback) || !read_callback_id(message, "error", error)) {
    ORVANE_WARN(LOG_TARGET, "call without callbacks refused");
    return std::string("invalid call: the callback ids are missing");
  }
  auto window = find_window(webview.label());
  if (!window) return std::nullopt;
  Resolver resolver = make_resolver(window, callback, error);

  if (unreadable_text) {
    resolver.reject_text("invalid call: the command name or arguments hold text that is not valid Unicode");
    return std::nullopt;
  }
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) {
    resolver.reject_text("invalid call: the command name is missing");
    return std::nullopt;
  }
  InvokePayload payload = nlohmann::json::object();
  if (auto bytes = message.find("bytes"); bytes != message.end()) {
    std::vector<std::uint8_t> data;
    if (!read_bytes(*bytes, data)) {
      resolver.reject_text("invalid call: the bytes payload is not an array of byte values");
      return std::nullopt;
    }
    payload = std::move(data);
  } else if (auto json = message.find("payload"); json != message.end()) {
    payload = std::move(*json);
  }
  route_call(Invoke{cmd->get<std::string>(), std::move(payload), webview.label(), window, handle(), resolver});
  return std::nullopt;
}

Resolver Runtime::make_resolver(const std::shared_ptr<Window>& window, long long callback, long long error) {
  std::weak_ptr<Window> weak = window;
  std::weak_ptr<AppShared> shared = shared_;
  return Resolver([weak, shared, callback, error](bool ok, std::string json) {
    auto app = shared.lock();
    if (!app) return;
    // Written on the settling thread: a large answer costs the UI thread only its hand-over.
    (void)app->post([weak, script = callback_script(ok ? callback : error, json)](Runtime& runtime) {
      auto window = weak.lock();
      if (!window || !window->is_open()) return;
      (void)runtime.evaluate_script(window->webview(), script);
    });
  });
}

void Runtime::route_call(Invoke call) {
  Resolver resolver = call.resolver;
  // A handler that throws must not take the UI thread down with it: the
  // exception ends at this boundary and rejects the call with its text.
  try {
    dispatch_call(std::move(call));
  } catch (const std::exception& e) {
    ORVANE_WARN(LOG_TARGET, "command handler failed: {}", e.what());
    resolver.reject_text(e.what());
  } catch (...) {
    resolver.reject_text("command handler failed");
  }
}

void Runtime::dispatch_call(Invoke call) {
  const std::string name = call.command;
  Resolver resolver = call.resolver;
  auto guarded = parse_guarded_command(name);
  if (!guarded) {
    bool handled = assembly_.command_handler && assembly_.command_handler(call);
    if (!handled) resolver.reject_text("Command " + name + " not found");
    return;
  }
  if (!is_command_allowed(context().access_control, *guarded, call.webview_label)) {
    resolver.reject_text(not_allowed_message(name, call.webview_label));
    return;
  }
  bool handled = false;
  if (guarded->plugin) {
    for (auto& plugin : assembly_.plugins) {
      if (plugin.name != guarded->group || !plugin.commands) continue;
      call.command = guarded->command;
      handled = plugin.commands(call);
      break;
    }
  } else {
    handled = handle_core_command(guarded->group, guarded->command, call);
  }
  if (!handled) resolver.reject_text("Command " + name + " not found");
}

}  // namespace orvane::shell
