// The application handle: what set-up hooks, plugins and commands reach of
// the running application. Cheap to copy; copies may be kept on any thread.
// Methods marked "UI thread" must be called there; the rest are thread-safe.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "shell/app_context.h"
#include "shell/state_registry.h"
#include "shell/window.h"

namespace orvane::shell {

struct AppShared;

class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<AppShared> shared) : shared_(std::move(shared)) {}

  const AppContext& config() const;
  // Per-user data folder of the platform followed by the application identifier.
  const std::filesystem::path& data_dir() const;
  const std::filesystem::path& home_dir() const;
  StateRegistry& state() const;

  template <typename T>
  bool manage(T value) const {
    return state().manage<T>(std::move(value));
  }
  template <typename T>
  std::shared_ptr<T> try_state() const {
    return state().try_state<T>();
  }

  // UI thread. Creates the window from the record, then its web view from the
  // same record, then builds and shows them; the web view loads the record's URL.
  Result<std::shared_ptr<Window>> create_window(const WindowConfig& config) const;
  // UI thread. Null when no open window has this label.
  std::shared_ptr<Window> get_window(const std::string& label) const;

  // Delivers the event to every listener of every page. Best effort; an
  // error only when the application is no longer running.
  // Object keys reach the page in the payload's own order.
  Status emit(const std::string& event, const nlohmann::ordered_json& payload) const;

  // Ends the event loop; run() then returns. Any thread.
  Status exit() const;

  // Runs the shell's clean-up, starts this executable again with the same
  // arguments after the program path and exits with status 0, even when the
  // new process could not be started.
  [[noreturn]] void restart() const;

 private:
  std::shared_ptr<AppShared> shared_;
};

}  // namespace orvane::shell
