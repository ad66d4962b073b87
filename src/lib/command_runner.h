// The parts every command row is made of: how a call is run (reading its
// arguments, running its body, settling the page's promise) and the settling
// itself. Used by the dispatcher's table.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "common/result.h"
#include "lib/async_runtime.h"
#include "lib/command_args.h"
#include "shell/invoke.h"

namespace orvane::lib {

enum class CommandMode {
  kSync,   // runs on the UI thread inside dispatch_command
  kAsync,  // runs in a task of its own on the async runtime
};

// Runs one call of one command to its end or hands it on; it settles the
// call's resolver, now or later (restart_app never does). Empty: the
// command's body is not built yet and the name stays unhandled.
using CallRunner = std::function<void(shell::Invoke& call, AsyncRuntime& runtime)>;

// Marks a table row whose body does not exist yet.
inline constexpr std::nullptr_t NOT_BUILT = nullptr;

// What an asynchronous body receives besides its page arguments. It settles
// `resolver` from whichever runtime thread it ends on.
struct AsyncCall {
  std::string command;
  shell::AppHandle app;
  std::shared_ptr<shell::Window> window;  // set for the commands that take it
  shell::Resolver resolver;
  AsyncRuntime* runtime;
};

template <typename Args>
using AsyncBody = std::function<void(AsyncCall call, Args args)>;

// The record as the call's JSON result, or the error text as a JSON string.
template <typename T, typename Write>
void settle(const shell::Resolver& resolver, const Result<T>& answer, Write write) {
  if (answer) {
    resolver.resolve(write(answer.value()));
  } else {
    resolver.reject_text(answer.error());
  }
}

// "could not take field `window` of command `{}`: ...", the shell's text for
// a calling web view that is not the only web view of its window.
std::string window_unavailable_text(const std::string& command);

// An asynchronous command: in its task it takes `app` (and `window` when
// `takes_window`), reads the page arguments with `read` and runs `body`.
// An argument that cannot be read rejects the call; the body is not run.
template <typename Args>
CallRunner async_runner(Result<Args> (*read)(const CommandArgs&), std::type_identity_t<AsyncBody<Args>> body,
                        bool takes_window = false) {
  if (!body) return {};
  return [read, body = std::move(body), takes_window](shell::Invoke& call, AsyncRuntime& runtime) {
    AsyncCall taken{call.command, call.app, nullptr, call.resolver, &runtime};
    if (takes_window) {
      if (!call.window) return call.resolver.reject_text(window_unavailable_text(call.command));
      taken.window = call.window;
    }
    Result<Args> args = read(CommandArgs(call.command, call.payload));
    if (!args) return call.resolver.reject_text(args.error());
    body(std::move(taken), std::move(args.value()));
  };
}

}  // namespace orvane::lib
