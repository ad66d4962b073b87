/*
 * Forwards the handle's calls to the shared application state and, for window and event work, to
 * the runtime.
 */
#include "shell/app_handle.h"

#include "shell/app_shared.h"
#include "shell/runtime.h"

namespace orvane::shell {

const AppContext& AppHandle::config() const { return *shared_->context; }
const std::filesystem::path& AppHandle::data_dir() const { return shared_->data_dir; }
const std::filesystem::path& AppHandle::home_dir() const { return shared_->home_dir; }
StateRegistry& AppHandle::state() const { return shared_->state; }

Result<std::shared_ptr<Window>> AppHandle::create_window(const WindowConfig& config) const {
  Runtime* runtime = shared_->runtime();
  if (!runtime) return make_error("the application is not running");
  // Both window calls need a running runtime and the UI thread. create_window reports which one is
  // missing, while get_window returns null in either case.
  if (!shared_->on_ui_thread()) return make_error("windows can only be created on the UI thread");
  return runtime->create_window(config);
}

std::shared_ptr<Window> AppHandle::get_window(const std::string& label) const {
  Runtime* runtime = shared_->runtime();
  if (!runtime || !shared_->on_ui_thread()) return nullptr;
  return runtime->find_window(label);
}

Status AppHandle::emit(const std::string& event, const nlohmann::ordered_json& payload) const {
  if (!is_valid_event_name(event)) return make_error("invalid event name: " + event);
  // The event name is validated here, on the calling thread. The event and payload are copied into
  // the posted closure, so the closure owns them whenever post runs it.
  return shared_->post([event, payload](Runtime& runtime) { runtime.deliver_event(event, payload); });
}

Status AppHandle::exit() const {
  return shared_->post([](Runtime& runtime) { runtime.request_exit(); });
}

}  // namespace orvane::shell
