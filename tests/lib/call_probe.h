// A page call made by hand for the dispatcher's tests: the resolver records
// how, where and how often the call was settled.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "lib/async_runtime.h"
#include "shell/app_shared.h"
#include "shell/invoke.h"

namespace orvane::lib::test {

struct Settled {
  bool ok = false;
  std::string json;
  std::thread::id thread;
  bool on_worker = false;
};

class CallProbe {
 public:
  // `runtime` tells whether the settle happened on one of its workers.
  explicit CallProbe(AsyncRuntime* runtime = nullptr) : state_(std::make_shared<State>()) { state_->runtime = runtime; }

  shell::Invoke call(std::string command, shell::InvokePayload payload, shell::AppHandle app,
                     std::shared_ptr<shell::Window> window = nullptr) const {
    std::shared_ptr<State> state = state_;
    shell::Resolver resolver([state](bool ok, std::string json) {
      std::lock_guard lock(state->mutex);
      state->settled = Settled{ok, std::move(json), std::this_thread::get_id(),
                               state->runtime && state->runtime->on_worker_thread()};
      state->wake.notify_all();
    });
    return shell::Invoke{std::move(command), std::move(payload), "main", std::move(window), std::move(app), resolver};
  }

  // What the call was settled with so far.
  std::optional<Settled> now() const {
    std::lock_guard lock(state_->mutex);
    return state_->settled;
  }

  // Waits for the settle; none if it has not come within a generous bound
  // (a hang guard, not a speed check).
  std::optional<Settled> wait() const {
    std::unique_lock lock(state_->mutex);
    state_->wake.wait_for(lock, std::chrono::seconds(30), [&] { return state_->settled.has_value(); });
    return state_->settled;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::optional<Settled> settled;
    AsyncRuntime* runtime = nullptr;
  };
  std::shared_ptr<State> state_;
};

// An application handle outside any running shell, with its own registry.
inline shell::AppHandle detached_app() { return shell::AppHandle(std::make_shared<shell::AppShared>()); }

}  // namespace orvane::lib::test
