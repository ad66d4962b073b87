// State shared by the application handle, windows and resolvers; it outlives
// the runtime so that a worker thread finishing after exit finds it detached
// instead of dangling.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "common/result.h"
#include "shell/app_context.h"
#include "shell/state_registry.h"

namespace orvane::shell {

class Runtime;

struct AppShared : std::enable_shared_from_this<AppShared> {
  std::shared_ptr<const AppContext> context;
  StateRegistry state;
  std::filesystem::path data_dir;
  std::filesystem::path home_dir;
  std::thread::id ui_thread;

  // Runs `job` on the UI thread later, never before returning. Fails once the
  // runtime is gone; a job posted but not yet run when it goes is dropped.
  Status post(std::function<void(Runtime&)> job);
  bool on_ui_thread() const { return std::this_thread::get_id() == ui_thread; }

  // UI thread only: the live runtime, or null.
  Runtime* runtime() const;
  void attach(Runtime* runtime);
  void detach();

 private:
  mutable std::mutex mutex_;
  Runtime* runtime_ = nullptr;
};

}  // namespace orvane::shell
