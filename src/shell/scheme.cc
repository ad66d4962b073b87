/*
 * Responder copies share one State; respond() takes the sink at most once, and when the last copy
 * is released without an answer, the destructor sends an empty 500.
 */
#include "shell/scheme.h"

#include <mutex>
#include <utility>

namespace orvane::shell {

struct Responder::State {
  std::mutex mutex;
  Sink sink;  // empty once used

  ~State() {
    if (sink) sink(HttpResponse{500, {}, {}});
  }
};

Responder::Responder(Sink sink) : state_(std::make_shared<State>()) { state_->sink = std::move(sink); }

void Responder::respond(HttpResponse response) const {
  Sink sink;
  {
    std::lock_guard lock(state_->mutex);
    // Swapping the sink out under the lock lets only one of several racing callers get it; the
    // sink itself then runs unlocked.
    sink = std::exchange(state_->sink, nullptr);
  }
  if (sink) sink(std::move(response));
}

}  // namespace orvane::shell
