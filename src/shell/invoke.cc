/*
 * Resolver copies share one State through a shared pointer, and its atomic used flag lets only the
 * first resolve or reject of any copy reach the sink.
 */
#include "shell/invoke.h"

#include <atomic>
#include <utility>

namespace orvane::shell {

struct Resolver::State {
  Sink sink;
  std::atomic<bool> used{false};
};

Resolver::Resolver(Sink sink) : state_(std::make_shared<State>()) { state_->sink = std::move(sink); }

void Resolver::resolve(std::string json_text) const {
  // exchange tests and sets in one step, so two threads settling at once cannot both get through.
  if (state_->used.exchange(true)) return;
  if (!nlohmann::json::accept(json_text)) {
    state_->sink(false, nlohmann::json("command returned a result that is not valid JSON").dump());
    return;
  }
  state_->sink(true, std::move(json_text));
}

void Resolver::reject(const nlohmann::json& value) const {
  if (state_->used.exchange(true)) return;
  state_->sink(false, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

bool Resolver::settled() const { return state_->used.load(); }

}  // namespace orvane::shell
