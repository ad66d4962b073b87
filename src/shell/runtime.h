// The shell's one seam between the portable core and a window-system backend.
//
// Public methods are non-virtual and hold the shared logic once: start-up
// order, window bookkeeping, command-name matching, access checks, JSON
// escaping of replies and events. Each backend (WebKitGTK in gtk/, the
// in-process test backend under tests/) fills the protected *_impl hooks.
//
// Threads: run() makes the calling thread the UI thread; everything here is
// UI-thread only except post(), which any thread may call.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "shell/app_context.h"
#include "shell/app_handle.h"
#include "shell/event_bus.h"
#include "shell/http.h"
#include "shell/invoke.h"
#include "shell/menu.h"
#include "shell/plugin.h"
#include "shell/resource_table.h"
#include "shell/scheme.h"
#include "shell/tray.h"
#include "shell/window.h"
#include "shell/window_system.h"

namespace orvane::shell {

struct AppShared;

// What a Builder hands over to run.
struct Assembly {
  std::vector<Plugin> plugins;
  std::vector<std::pair<std::string, SchemeHandler>> schemes;
  CommandHandler command_handler;
  SetupHook setup;
};

// The application's data folder: the platform's per-user data folder
// followed by the application identifier.
std::filesystem::path app_data_dir(const std::filesystem::path& user_data_dir, const AppContext& context);
// The web view's profile (site data and cache) in the data folder.
inline constexpr std::string_view WEBVIEW_DATA_DIR = "webview";

// Exit status of the process after a failed set-up hook.
inline constexpr int SETUP_FAILURE_EXIT_STATUS = 101;

class Runtime {
 public:
  Runtime();
  virtual ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Builds and runs the application on the calling thread until it exits:
  // initialises the backend, registers the schemes, runs the plugins' set-up
  // hooks in order, creates the windows marked `create`, then runs the loop
  // and, once the loop is ready, the set-up hook.
  Status run(Assembly assembly, AppContext context);

  AppHandle handle() const;

  Result<std::shared_ptr<Window>> create_window(const WindowConfig& config);
  std::shared_ptr<Window> find_window(const std::string& label) const;
  std::vector<std::shared_ptr<Window>> windows() const { return windows_; }
  Status close_window(Window& window) { return close_window_impl(window); }
  Status set_title(Window& window, const std::string& title) { return set_title_impl(window, title); }
  Status evaluate_script(WebView& webview, const std::string& script) { return evaluate_script_impl(webview, script); }
  std::string webview_url(const WebView& webview) const { return url_impl(webview); }
  Status load_url(WebView& webview, const std::string& url) { return load_url_impl(webview, url); }
  void print_to_pdf(WebView& webview, const PdfPrintRequest& request, PdfPrintDone done) {
    print_to_pdf_impl(webview, request, std::move(done));
  }
  // The window system behind the shell's window, web-view, path and
  // application commands; null when the backend has none.
  WindowSystem* window_system() { return window_system_impl(); }
  void deliver_event(const std::string& event, const nlohmann::ordered_json& payload,
                     const std::string& only_label = {});
  // The resources that pages hold (images, menus, tray icons), by window.
  ResourceTable& resources() { return resources_; }
  void request_exit() { quit_loop_impl(); }
  // Clean-up before the process ends outside the loop (restart).
  void shutdown();

  // Thread-safe.
  void post(std::function<void()> job) { post_impl(std::move(job)); }

  // The script the backend injects at document start into the top frame of
  // pages of the scheme origins "<scheme>://localhost" only.
  const std::string& bridge_script() const { return bridge_script_; }
  const std::vector<std::string>& scheme_names() const { return scheme_names_; }

 protected:
  // Calls from the backend into the core, on the UI thread.
  // A message of the page to the call channel. The answer is the channel's
  // own rejection of the message, for the backend to hand back to its sender;
  // none when the call went on (and settles through its callbacks) or the
  // message was dropped.
  std::optional<std::string> on_page_message(WebView& webview, const std::string& page_url, const std::string& body);
  void on_scheme_request(const std::string& scheme, const std::string& webview_label, const HttpRequest& request,
                         Responder responder);
  void on_page_load_started(WebView& webview);
  // The web view's content process ended abnormally (`cause` says how): its
  // prints fail at once, a Warn record is written and the page is loaded
  // again, or, after too many losses in a short time, the shell's page that
  // offers to try again is shown instead (process_losses.h).
  void on_web_process_lost(WebView& webview, const std::string& cause);
  void on_window_destroyed(Window& window);
  // The window's start URL: relative URLs resolve against the first scheme.
  std::string start_url(const WindowConfig& config) const;
  const AppContext& context() const;
  // The application's data folder; known before init_impl runs.
  const std::filesystem::path& data_dir() const;
  const std::string& ipc_token() const { return token_; }

  // Called once the paths are known, before anything else of the backend.
  virtual Status init_impl(const AppContext& context) = 0;
  // The platform's per-user data folder (without the application identifier).
  virtual std::filesystem::path user_data_dir_impl() = 0;
  virtual std::filesystem::path home_dir_impl() = 0;
  virtual Status register_scheme_impl(const std::string& name) = 0;
  virtual Status create_window_impl(Window& window) = 0;
  virtual Status create_webview_impl(WebView& webview, const std::string& url) = 0;
  virtual Status build_window_impl(Window& window) = 0;
  virtual Status close_window_impl(Window& window) = 0;
  virtual Status set_title_impl(Window& window, const std::string& title) = 0;
  virtual Status evaluate_script_impl(WebView& webview, const std::string& script) = 0;
  virtual std::string url_impl(const WebView& webview) const = 0;
  virtual Status load_url_impl(WebView& webview, const std::string& url) = 0;
  virtual void print_to_pdf_impl(WebView& webview, const PdfPrintRequest& request, PdfPrintDone done);
  virtual WindowSystem* window_system_impl() { return nullptr; }
  // Thread-safe; the job runs later on the UI thread, or never once the loop is gone.
  virtual void post_impl(std::function<void()> job) = 0;
  virtual void run_loop_impl() = 0;
  virtual void quit_loop_impl() = 0;
  // Called after the set-up failure message was written to standard error.
  [[noreturn]] virtual void fatal_exit_impl(int status);

  // Images, menus and tray icons; a backend without them answers errors.
  // The user chose `item` in a menu shown for the window `owner`.
  void on_menu_item_activated(const std::string& owner, const std::shared_ptr<MenuItem>& item);
  // The decoder of image bytes; it runs on background threads, maybe after the runtime is gone.
  virtual ImageDecoder image_decoder_impl() const;
  // Shows `menu` as the window's menu bar, drawn anew; null removes the bar.
  virtual Status set_menu_bar_impl(Window& window, const std::shared_ptr<MenuItem>& menu);
  // Pops `menu` up over the window's web view at `at`, or at the pointer.
  virtual Status popup_menu_impl(Window& window, const std::shared_ptr<MenuItem>& menu, std::optional<MenuPoint> at);
  // Shows the tray icon as it now is, creating its native part when it has none.
  virtual Status show_tray_impl(TrayIcon& tray);
  // A change in menus that may be shown: the backend updates the native
  // items that show it (one item; `count` items put in at `position`; the
  // item that was at `position`), all menus that show it. A backend that
  // reads the items whenever it shows them needs none of these.
  virtual void menu_item_changed_impl(const MenuItem& item, MenuChange change);
  virtual void menu_items_inserted_impl(const MenuItem& menu, std::size_t position, std::size_t count);
  virtual void menu_item_removed_impl(const MenuItem& menu, std::size_t position);

 private:
  Status start();
  void run_setup_hook();
  void route_call(Invoke call);
  void dispatch_call(Invoke call);
  bool handle_core_command(const std::string& group, const std::string& command, Invoke& call);
  Resolver make_resolver(const std::shared_ptr<Window>& window, long long callback, long long error);
  std::string run_callback_script(long long callback, const std::string& json_text) const;
  bool handle_image_command(const std::string& command, Invoke& call);
  bool handle_menu_command(const std::string& command, Invoke& call);
  bool handle_tray_command(const std::string& command, Invoke& call);
  bool handle_resources_command(const std::string& command, Invoke& call);
  // Draws every menu bar anew; the first failure, if any.
  Status redraw_menu_bars();

  std::shared_ptr<AppShared> shared_;
  Assembly assembly_;
  std::vector<std::string> scheme_names_;
  std::vector<std::shared_ptr<Window>> windows_;
  EventBus events_;
  ResourceTable resources_;
  MenuRoles menu_roles_;
  std::string token_;
  std::string bridge_script_;
  bool running_ = false;
};

}  // namespace orvane::shell
