#include "shell/app_shared.h"

#include "shell/runtime.h"

namespace orvane::shell {

Status AppShared::post(std::function<void(Runtime&)> job) {
  std::lock_guard lock(mutex_);
  if (!runtime_) return make_error("the application is not running");
  // The lock keeps the runtime alive while the job is queued; the job looks
  // the runtime up again when it runs, since it may have gone in between.
  runtime_->post([weak = weak_from_this(), job = std::move(job)] {
    auto self = weak.lock();
    if (!self) return;
    if (Runtime* live = self->runtime()) job(*live);
  });
  return {};
}

Runtime* AppShared::runtime() const {
  std::lock_guard lock(mutex_);
  return runtime_;
}

void AppShared::attach(Runtime* runtime) {
  std::lock_guard lock(mutex_);
  runtime_ = runtime;
}

void AppShared::detach() {
  std::lock_guard lock(mutex_);
  runtime_ = nullptr;
}

}  // namespace orvane::shell
