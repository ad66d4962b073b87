/*
 * Runs the application on the UI thread. run checks the assembly, initialises the window system,
 * starts the schemes, plugins and configured windows, posts the set-up hook and runs the loop,
 * which on_window_destroyed ends when the last window goes. create_window, find_window and
 * on_window_destroyed share the window list, and a closed window's events, menus and resources are
 * cleared with it. Page loads, lost web processes and scheme requests come back in through the on_
 * methods.
 */
#include "shell/runtime.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "common/log.h"
#include "shell/app_shared.h"
#include "shell/bridge_script.h"

namespace orvane::shell {

namespace {
constexpr const char* LOG_TARGET = "orvane_shell";
}

Runtime::Runtime() : shared_(std::make_shared<AppShared>()) {}

// Handles given out by handle() share this state, so it is detached from the runtime here.
Runtime::~Runtime() { shared_->detach(); }

AppHandle Runtime::handle() const { return AppHandle(shared_); }

const AppContext& Runtime::context() const { return *shared_->context; }

const std::filesystem::path& Runtime::data_dir() const { return shared_->data_dir; }

std::filesystem::path app_data_dir(const std::filesystem::path& user_data_dir, const AppContext& context) {
  return user_data_dir / context.identifier;
}

Status Runtime::run(Assembly assembly, AppContext context) {
  if (running_) return make_error("the application is already running");
  running_ = true;
  shared_->context = std::make_shared<const AppContext>(std::move(context));
  shared_->ui_thread = std::this_thread::get_id();
  assembly_ = std::move(assembly);

  // Duplicate names are refused before anything is initialised, because plugin routing and scheme
  // requests each take the first match by name.
  std::set<std::string> names;
  for (const auto& plugin : assembly_.plugins) {
    if (!names.insert(plugin.name).second) return make_error("plugin " + plugin.name + " was added twice");
  }
  names.clear();
  for (const auto& [name, handler] : assembly_.schemes) {
    if (!names.insert(name).second) return make_error("URL scheme " + name + " was registered twice");
  }

  shared_->data_dir = app_data_dir(user_data_dir_impl(), *shared_->context);
  shared_->home_dir = home_dir_impl();
  if (auto status = init_impl(*shared_->context); !status) {
    return make_error("could not initialise the window system: " + status.error());
  }
  shared_->attach(this);
  // A failed start ends the same way as a finished loop: shutdown closes whatever windows were
  // already created.
  if (auto status = start(); !status) {
    running_ = false;
    shutdown();
    return status;
  }

  // The set-up hook runs as the loop's first job, once the loop is ready.
  post_impl([this] { run_setup_hook(); });
  run_loop_impl();
  running_ = false;
  shutdown();
  return {};
}

Status Runtime::start() {
  // The token is made at start and built into the bridge script; on_page_message refuses any call
  // whose token differs.
  token_ = make_ipc_token();
  bridge_script_ = shell::bridge_script(token_);
  for (const auto& [name, handler] : assembly_.schemes) {
    if (auto status = register_scheme_impl(name); !status) {
      return make_error("could not register URL scheme " + name + ": " + status.error());
    }
    // Registration order is kept because start_url takes the first scheme as the home of relative
    // URLs.
    scheme_names_.push_back(name);
  }
  AppHandle app = handle();
  for (auto& plugin : assembly_.plugins) {
    // Plugin set-ups run in order, and the first error stops the start.
    if (!plugin.setup) continue;
    if (auto status = plugin.setup(app); !status) {
      return make_error("plugin " + plugin.name + " failed to set up: " + status.error());
    }
  }
  for (const auto& config : shared_->context->windows) {
    if (!config.create) continue;
    if (auto window = create_window(config); !window) return make_error(window.error());
  }
  return {};
}

void Runtime::run_setup_hook() {
  if (!assembly_.setup) return;
  AppHandle app = handle();
  Status status = assembly_.setup(app);
  if (status) return;
  std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n", status.error().c_str());
  std::fflush(stderr);
  // The hook runs inside the loop, so its failure cannot be returned from run; the process ends
  // here instead.
  fatal_exit_impl(SETUP_FAILURE_EXIT_STATUS);
}

void Runtime::fatal_exit_impl(int status) { std::exit(status); }

// NOLINTNEXTLINE(performance-unnecessary-value-param): overriding runtimes take the callback over.
void Runtime::print_to_pdf_impl(WebView&, const PdfPrintRequest&, PdfPrintDone done) {
  done(make_error("printing to PDF is not available in this shell"));
}

void Runtime::shutdown() {
  // Close the remaining windows newest first.
  auto remaining = windows_;
  for (auto it = remaining.rbegin(); it != remaining.rend(); ++it) {
    (void)close_window_impl(**it);
    // A window that the close left open is destroyed here, so its records are cleared either way.
    if ((*it)->is_open()) on_window_destroyed(**it);
  }
  shared_->detach();
}

std::string Runtime::start_url(const WindowConfig& config) const {
  const std::string& url = config.url;
  if (url.find("://") != std::string::npos || url.starts_with("about:") || url.starts_with("data:")) return url;
  if (scheme_names_.empty()) return "about:blank";
  std::string path = url;
  while (path.starts_with('/')) path.erase(0, 1);
  return scheme_names_.front() + "://localhost/" + path;
}

Result<std::shared_ptr<Window>> Runtime::create_window(const WindowConfig& config) {
  // Only open windows count, so the label of a closed window can be used again.
  if (find_window(config.label)) {
    return make_error("a window labelled \"" + config.label + "\" already exists");
  }
  auto window = std::make_shared<Window>(shared_, config);
  if (auto status = create_window_impl(*window); !status) {
    window->mark_closed();
    return make_error("could not create window " + config.label + ": " + status.error());
  }
  if (auto status = create_webview_impl(window->webview(), start_url(config)); !status) {
    window->mark_closed();
    (void)close_window_impl(*window);
    return make_error("could not create the web view of window " + config.label + ": " + status.error());
  }
  // The window is listed before the build, so find_window already knows it during
  // build_window_impl.
  windows_.push_back(window);
  if (auto status = build_window_impl(*window); !status) {
    // It is taken off the list before the close, so on_window_destroyed treats it as never listed
    // and ends nothing.
    windows_.pop_back();
    window->mark_closed();
    (void)close_window_impl(*window);
    return make_error("could not build window " + config.label + ": " + status.error());
  }
  ORVANE_INFO(LOG_TARGET, "window {} created", config.label);
  return window;
}

std::shared_ptr<Window> Runtime::find_window(const std::string& label) const {
  for (const auto& window : windows_) {
    if (window->label() == label && window->is_open()) return window;
  }
  return nullptr;
}

void Runtime::on_window_destroyed(Window& window) {
  window.mark_closed();
  // A window whose creation failed was never listed and ends nothing.
  auto listed = std::find_if(windows_.begin(), windows_.end(),
                             [&](const std::shared_ptr<Window>& w) { return w.get() == &window; });
  if (listed == windows_.end()) return;
  // The list may hold the last reference: the window lives until its records are gone.
  const std::shared_ptr<Window> closing = *listed;
  windows_.erase(listed);
  events_.forget_window(window.label());
  menu_roles_.window_menus.erase(window.label());
  resources_.forget_window(window.label());
  // The loop ends with the last window, but not during shutdown, when running_ is already false.
  if (windows_.empty() && running_) quit_loop_impl();
}

// A new page starts with no listeners: those of the previous page are forgotten at each load.
void Runtime::on_page_load_started(WebView& webview) { events_.forget_window(webview.label()); }

void Runtime::on_web_process_lost(WebView& webview, const std::string& cause) {
  std::string url = url_impl(webview);
  if (url.empty()) url = start_url(webview.window().config());
  if (webview.process_losses().reload_after_loss()) {
    ORVANE_WARN(LOG_TARGET, "the web process of window {} ended ({}); loading {} again", webview.label(), cause, url);
  } else {
    ORVANE_WARN(LOG_TARGET,
                "the web process of window {} ended ({}), {} times within {} s; showing a page that offers to try "
                "again instead of loading {}",
                webview.label(), cause, QUICK_LOSSES, LOSS_WINDOW.count(), url);
    // The offered retry leads to the configured start URL, not to the page that kept failing.
    url = stopped_page_url(context().product_name, start_url(webview.window().config()));
  }
  // Prints in progress and queued prints fail now, before the reload.
  webview.fail_prints(WEB_PROCESS_LOST_PRINT_ERROR);
  // Loaded from the loop rather than from inside the engine's own signal.
  (void)webview.window().post_ui_job([this, url](WebView& view) { (void)load_url_impl(view, url); });
}

void Runtime::deliver_event(const std::string& event, const nlohmann::ordered_json& payload,
                            const std::string& only_label) {
  for (const auto& listener : events_.listeners_of(event)) {
    // An empty only_label delivers the event to every listening window.
    if (!only_label.empty() && listener.window_label != only_label) continue;
    auto window = find_window(listener.window_label);
    if (!window) continue;
    nlohmann::ordered_json message = {{"event", event}, {"id", listener.id}, {"payload", payload}};
    // The output is compact and writes non-ASCII as it is; invalid UTF-8 is replaced instead of
    // making dump throw, so one bad payload does not stop delivery to the remaining listeners.
    auto json = message.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    (void)evaluate_script_impl(window->webview(), callback_script(listener.handler, json));
  }
}

void Runtime::on_scheme_request(const std::string& scheme, const std::string& webview_label, const HttpRequest& request,
                                Responder responder) {
  for (auto& [name, handler] : assembly_.schemes) {
    if (name != scheme) continue;
    AppHandle app = handle();
    SchemeRequestContext ctx{app, webview_label};
    handler(ctx, request, std::move(responder));
    return;
  }
  // When no handler serves the scheme, the answer is a 404 with an empty plain-text body.
  responder.respond(HttpResponse{404, {{"Content-Type", "text/plain"}}, {}});
}

}  // namespace orvane::shell
