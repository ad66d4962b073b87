// A page's call of a named command, as the shell hands it to a command
// handler, and the one-shot resolver that settles the page's promise.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/app_handle.h"

namespace orvane::shell {

class Window;

// Settles one page promise. Copies share one state; only the first settle of
// any copy reaches the page, later ones are ignored. Usable from any thread:
// the answer is carried to the UI thread. A resolver dropped unsettled leaves
// the promise pending.
class Resolver {
 public:
  // `ok` true: `json` is the result; false: `json` is the rejection value.
  using Sink = std::function<void(bool ok, std::string json)>;

  explicit Resolver(Sink sink);

  // `json_text` must be one JSON value; a text that is not is turned into a
  // rejection naming the fault, so the page never receives broken script.
  void resolve(std::string json_text) const;
  void resolve(const char* json_text) const { resolve(std::string(json_text)); }
  void resolve(const nlohmann::json& value) const {
    resolve(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  void reject(const nlohmann::json& value) const;
  // The usual rejection: an error text, sent as a JSON string.
  void reject_text(const std::string& text) const { reject(nlohmann::json(text)); }

  bool settled() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// JSON value, or raw bytes when the page sent an ArrayBuffer or typed array
// as the whole argument.
using InvokePayload = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

struct Invoke {
  std::string command;  // matched exactly: case matters, nothing is trimmed
  InvokePayload payload;
  std::string webview_label;
  std::shared_ptr<Window> window;  // the calling web view's window
  AppHandle app;                   // the calling web view's application
  Resolver resolver;
};

// Runs on the UI thread, once per call; returns whether it handled the name.
// The handler may move out of the call (resolver included).
using CommandHandler = std::function<bool(Invoke& call)>;

}  // namespace orvane::shell
