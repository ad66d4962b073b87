/*
 * Runs the WebKitGTK backend's setup and main loop. init_impl opens GTK, creates a main loop on
 * the default GLib context, and builds a web context whose website data manager stores data and
 * cache under the application's data folder; it then applies a default window icon and turns on
 * automation when asked. The runtime owns the loop and the context and releases both in its
 * destructor. post_impl queues jobs on that default context, which run_loop_impl turns until
 * quit_loop_impl stops it. Under automation, each session's request for a web view is answered
 * with the first configured window, which is opened first if it is not open yet.
 */
#include "shell/gtk/gtk_runtime.h"

#include <memory>

#include "common/log.h"
#include "common/private_folder.h"
#include "shell/builder.h"
#include "shell/gtk/compat.h"
#include "shell/process_args.h"

namespace orvane::shell {

namespace {

constexpr const char* LOG_TARGET = "orvane_shell";

// Idle callback: runs the heap-held job once, and G_SOURCE_REMOVE drops the source, which then
// hands the job to delete_job.
gboolean run_job(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

// Destroy notify of the idle source: frees the job whether it ran or its source was removed before
// running.
void delete_job(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

// Both stay null when init_impl failed early or never ran, so each is released only if it was
// made.
GtkRuntime::~GtkRuntime() {
  if (loop_) g_main_loop_unref(loop_);
  if (context_) g_object_unref(context_);
}

std::filesystem::path GtkRuntime::user_data_dir_impl() { return g_get_user_data_dir(); }

// The same XDG data base as user_data_dir_impl, narrowed to this application by app_data_dir.
std::filesystem::path Builder::data_dir(const AppContext& context) {
  return app_data_dir(g_get_user_data_dir(), context);
}

std::filesystem::path GtkRuntime::home_dir_impl() { return g_get_home_dir(); }

Status GtkRuntime::init_impl(const AppContext& context) {
  // gtk_init_check returns false instead of aborting when no display opens; the error names the
  // display tried, or says DISPLAY is missing or empty.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return make_error(std::string("cannot open display ") + (display && *display ? display : "(DISPLAY is not set)"));
  }
  gtk_compat::survive_vanished_windows();
  // The loop uses the default context (nullptr) and is created not running (FALSE); it only turns
  // inside run_loop_impl.
  loop_ = g_main_loop_new(nullptr, FALSE);

  // A persistent profile: local storage, caches and cookies live under the
  // data folder and survive restarts.
  auto base = data_dir() / WEBVIEW_DATA_DIR;
  // Private before WebKit makes it with the umask; WebKit reports its own failures.
  (void)make_private_folder(base);
  // Data and cache are sibling subfolders of the same private base folder.
  auto data = (base / "data").string();
  auto cache = (base / "cache").string();
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                                      "base-cache-directory", cache.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(manager);
  // The context keeps the manager, so only the local reference is dropped here.
  g_object_unref(manager);
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  if (context.default_window_icon) set_default_icon(*context.default_window_icon);
  // Records whether automation is on; it stays false unless automation is requested.
  automation_ = setup_automation(context);
  return {};
}

void GtkRuntime::set_default_icon(const Icon& icon) {
  // Four bytes per RGBA pixel: a 16-pixel-wide icon has 64-byte rows, and a 16x16 icon needs 1024
  // bytes.
  const std::size_t stride = static_cast<std::size_t>(icon.width) * 4;
  // A zero size or a buffer too short for its rows keeps the current default icon; extra trailing
  // bytes are ignored.
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() < stride * icon.height) {
    ORVANE_WARN(LOG_TARGET, "default window icon ignored: {}x{} with {} bytes", icon.width, icon.height,
                icon.rgba.size());
    return;
  }
  // g_bytes_new copies the pixels, so the pixbuf does not depend on icon.rgba staying alive.
  GBytes* bytes = g_bytes_new(icon.rgba.data(), stride * icon.height);
  // Non-premultiplied RGBA with alpha, 8 bits per channel, rows `stride` bytes apart.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                static_cast<int>(icon.height), static_cast<int>(stride));
  g_bytes_unref(bytes);
  gtk_window_set_default_icon(pixbuf);
  // GTK holds the default icon itself, so the local reference is released.
  g_object_unref(pixbuf);
}

// Automation is for test builds only (see automation_requested). The views
// of an automated run are created as controlled by automation.
bool GtkRuntime::setup_automation(const AppContext& context) {
  // When not requested, the web context is left without automation and no handler is connected.
  if (!automation_requested(context.automation_allowed, own_arguments())) return false;
  webkit_web_context_set_automation_allowed(context_, TRUE);
  g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  ORVANE_INFO(LOG_TARGET, "automation enabled");
  return true;
}

void GtkRuntime::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* self = static_cast<GtkRuntime*>(data);
  // Names the product and its version to the session; the session keeps the info, so the local
  // reference is dropped.
  WebKitApplicationInfo* info = webkit_application_info_new();
  const AppContext& context = self->context();
  webkit_application_info_set_name(info, context.product_name.c_str());
  webkit_application_info_set_version(info, context.version.major, context.version.minor, context.version.patch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The runtime passes itself on, so the session's web view requests reach
  // on_automation_create_web_view.
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), self);
}

// The session drives the first configured window: the one that is open, or
// a new one from its record when none is open yet.
WebKitWebView* GtkRuntime::on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto* self = static_cast<GtkRuntime*>(data);
  const auto& windows = self->context().windows;
  // With no configured windows, a default WindowConfig and its label are used.
  WindowConfig config = windows.empty() ? WindowConfig{} : windows.front();
  auto window = self->find_window(config.label);
  if (!window) {
    auto created = self->create_window(config);
    if (!created) {
      ORVANE_WARN(LOG_TARGET, "automation could not open a window: {}", created.error());
      // Returning null tells the session that no web view could be provided.
      return nullptr;
    }
    window = *created;
  }
  return static_cast<GtkNativeWindow*>(window->native())->view;
}

void GtkRuntime::post_impl(std::function<void()> job) {
  // Always queued, never run inline, even on the UI thread.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_job, new std::function<void()>(std::move(job)), delete_job);
}

// Blocks until quit_loop_impl stops the loop; queued jobs and GTK events run inside.
void GtkRuntime::run_loop_impl() { g_main_loop_run(loop_); }

void GtkRuntime::quit_loop_impl() {
  // Without a loop (init failed or never ran), quitting does nothing.
  if (loop_) g_main_loop_quit(loop_);
}

Status Builder::run(AppContext context) {
  // The runtime lives for the whole of run_with; its destructor releases the loop and the web
  // context when run returns.
  GtkRuntime runtime;
  return run_with(std::move(context), runtime);
}

}  // namespace orvane::shell
