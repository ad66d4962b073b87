// Windows and web views of the WebKitGTK backend.
#include <cstdio>
#include <string>
#include <vector>

#include "shell/bridge_script.h"
#include "shell/gtk/compat.h"
#include "shell/gtk/gtk_runtime.h"

namespace orvane::shell {

namespace {

// Key under which each web view stores its own copy of the window's label; the copy is released
// with g_free when the view goes away.
constexpr const char* LABEL_KEY = "orvane-label";

// May return null once the window's native part is gone, so callers that can run late check the
// result.
GtkNativeWindow* native_of(Window& window) { return static_cast<GtkNativeWindow*>(window.native()); }

// The page (window.close()) or an automation session asked to close the web
// view: the web view is ours to close, so its window goes the normal way.
void on_web_view_close(WebKitWebView*, gpointer data) {
  // Destroying the top-level window emits "destroy", so on_destroy does the cleanup; the check on
  // native->window stops a second destroy after on_destroy has already cleared it.
  GtkNativeWindow* native = native_of(*static_cast<Window*>(data));
  if (native && native->window) gtk_widget_destroy(native->window);
}

// Alpha is divided by 255 to give CSS's 0 to 1 range: r=255, g=0, b=0, a=128 prints as
// "rgba(255,0,0,0.502)".
std::string css_color(const Color& c) {
  char text[64];
  std::snprintf(text, sizeof text, "rgba(%u,%u,%u,%.3f)", c.r, c.g, c.b, c.a / 255.0);
  return text;
}

// Only the bounds that are set enter the mask, so a missing minimum or maximum leaves that side
// free; sizes are truncated to int.
void apply_size_hints(GtkWindow* window, const WindowConfig& config) {
  GdkGeometry hints{};
  int mask = 0;
  if (config.min_inner_size) {
    hints.min_width = static_cast<int>(config.min_inner_size->width);
    hints.min_height = static_cast<int>(config.min_inner_size->height);
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (config.max_inner_size) {
    hints.max_width = static_cast<int>(config.max_inner_size->width);
    hints.max_height = static_cast<int>(config.max_inner_size->height);
    mask |= GDK_HINT_MAX_SIZE;
  }
  // With neither bound set, GTK is not called at all and keeps its own limits.
  if (mask) gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
}

}  // namespace

// Only the content manager, the CSS provider and menu_keys are released here; the widget pointers
// are not unreffed in this destructor.
GtkNativeWindow::~GtkNativeWindow() {
  if (content) g_object_unref(content);
  if (css) g_object_unref(css);
  if (menu_keys) g_object_unref(menu_keys);
}

// Creates the empty top-level window without showing it. create_webview_impl relies on the native
// part set here, and build_window_impl shows the result, so the three must run in that order.
Status GtkRuntime::create_window_impl(Window& window) {
  const WindowConfig& config = window.config();
  auto native = std::make_unique<GtkNativeWindow>();
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gtk_window = GTK_WINDOW(widget);
  native->window = widget;

  gtk_window_set_title(gtk_window, config.title.c_str());
  gtk_window_set_default_size(gtk_window, static_cast<int>(config.inner_size.width),
                              static_cast<int>(config.inner_size.height));
  apply_size_hints(gtk_window, config);
  if (config.center) gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
  // Both coordinates are needed; a config with only x or only y keeps the default or centred
  // placement.
  if (config.x && config.y) gtk_window_move(gtk_window, static_cast<int>(*config.x), static_cast<int>(*config.y));
  gtk_window_set_resizable(gtk_window, config.resizable);
  gtk_window_set_decorated(gtk_window, config.decorations);
  gtk_window_set_deletable(gtk_window, config.closable);
  gtk_window_set_accept_focus(gtk_window, config.focusable);
  gtk_window_set_focus_on_map(gtk_window, config.focus);
  gtk_window_set_keep_above(gtk_window, config.always_on_top);
  gtk_window_set_keep_below(gtk_window, config.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(gtk_window, config.skip_taskbar);
  // These states are requested before the window is mapped and take effect when it is shown.
  if (config.visible_on_all_workspaces) gtk_window_stick(gtk_window);
  if (config.maximized) gtk_window_maximize(gtk_window);
  if (config.fullscreen) gtk_window_fullscreen(gtk_window);

  // The window paints the background colour until the page has rendered.
  if (config.background_color) {
    // The provider is kept in native->css so the destructor can release it, and it is added at
    // application priority so it overrides the theme's window background. Parse errors are not
    // reported.
    native->css = gtk_css_provider_new();
    std::string css = "window { background-color: " + css_color(*config.background_color) + "; }";
    gtk_css_provider_load_from_data(native->css, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(native->css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  // The Window's address is the handler data, so the Window must outlive the widget: on_destroy
  // dereferences it.
  g_signal_connect(widget, "destroy", G_CALLBACK(on_destroy), &window);
  window.set_native(std::move(native));
  return {};
}

// Assumes create_window_impl has already run for this window; native is used without a null check.
Status GtkRuntime::create_webview_impl(WebView& webview, const std::string& url) {
  Window& window = webview.window();
  const WindowConfig& config = window.config();
  GtkNativeWindow* native = native_of(window);

  // Kept in native so that on_destroy can disconnect from it and the destructor can release it.
  native->content = webkit_user_content_manager_new();
  // The bridge goes only into pages of the application's own scheme origins.
  const auto schemes = scheme_names();
  std::vector<std::string> origins;
  origins.reserve(schemes.size());
  for (const auto& scheme : schemes) origins.push_back(scheme + "://localhost/*");
  std::vector<const char*> allow;
  allow.reserve(origins.size() + 1);
  for (const auto& origin : origins) allow.push_back(origin.c_str());
  // WebKit reads the allow list up to a terminating null pointer.
  allow.push_back(nullptr);
  // Injecting at document start in the top frame only means the bridge exists before any page
  // script runs, and never inside subframes.
  WebKitUserScript* bridge = webkit_user_script_new(bridge_script().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow.data(), nullptr);
  webkit_user_content_manager_add_script(native->content, bridge);
  // The manager holds its own reference after add_script, so ours is released at once.
  webkit_user_script_unref(bridge);
  // With a reply: the channel's own rejection settles the sender's postMessage promise.
  std::string signal = std::string("script-message-with-reply-received::") + IPC_HANDLER_NAME;
  // The signal's detail is the handler name, so only messages posted to that handler reach
  // on_script_message; it is connected before the handler is registered.
  g_signal_connect(native->content, signal.c_str(), G_CALLBACK(on_script_message), &window);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(native->content, IPC_HANDLER_NAME,
                                                                              nullptr)) {
    return make_error("could not register the call channel");
  }

  // Every view uses the runtime's shared web context and this window's own content manager;
  // automation_ marks the view as driven by an automation session.
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context(), "user-content-manager",
                              native->content, "is-controlled-by-automation", automation_ ? TRUE : FALSE, nullptr));
  native->view = WEBKIT_WEB_VIEW(view);
  g_object_set_data_full(G_OBJECT(view), LABEL_KEY, g_strdup(window.label().c_str()), g_free);

  WebKitSettings* settings = webkit_web_view_get_settings(native->view);
  // Developer extras are on only under automation here; toggle_devtools turns them on later if
  // asked.
  webkit_settings_set_enable_javascript(settings, !config.javascript_disabled);
  webkit_settings_set_enable_developer_extras(settings, automation_);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);

  if (config.background_color) {
    const Color& c = *config.background_color;
    // Each 0 to 255 channel is scaled to GDK's 0 to 1 range, so a = 128 gives 0.502.
    GdkRGBA rgba{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0};
    webkit_web_view_set_background_color(native->view, &rgba);
  }
  // All three handlers carry the Window as data, which is what on_destroy later disconnects them
  // by.
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &window);
  g_signal_connect(view, "close", G_CALLBACK(on_web_view_close), &window);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &window);
  native->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // Packed at the end with expand and fill, the view takes all remaining height, and anything
  // packed at the start of the box sits above it.
  gtk_box_pack_end(GTK_BOX(native->box), view, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(native->window), native->box);
  // Loading starts before the window is shown by build_window_impl.
  webkit_web_view_load_uri(native->view, url.c_str());
  return {};
}

// The view and box are always shown; the window itself only when the config asks for it, and it is
// presented only when focus is asked too.
Status GtkRuntime::build_window_impl(Window& window) {
  GtkNativeWindow* native = native_of(window);
  gtk_widget_show(GTK_WIDGET(native->view));
  gtk_widget_show(native->box);
  if (window.config().visible) {
    gtk_widget_show(native->window);
    if (window.config().focus) gtk_window_present(GTK_WINDOW(native->window));
  }
  return {};
}

Status GtkRuntime::close_window_impl(Window& window) {
  GtkNativeWindow* native = native_of(window);
  // After on_destroy has cleared native->window, a second close gets this error instead of
  // destroying a dead widget.
  if (!native || !native->window) return make_error("the window \"" + window.label() + "\" is already closed");
  gtk_widget_destroy(native->window);  // ends in on_destroy
  return {};
}

Status GtkRuntime::set_title_impl(Window& window, const std::string& title) {
  gtk_window_set_title(GTK_WINDOW(native_of(window)->window), title.c_str());
  return {};
}

Status GtkRuntime::evaluate_script_impl(WebView& webview, const std::string& script) {
  GtkNativeWindow* native = native_of(webview.window());
  if (!native || !native->view) return make_error("the web view is gone");
  gtk_compat::evaluate_script(native->view, script);
  return {};
}

// The const_cast is only there to reach window(); the result is empty when the view is gone or has
// no URI yet.
std::string GtkRuntime::url_impl(const WebView& webview) const {
  auto* native = static_cast<GtkNativeWindow*>(const_cast<WebView&>(webview).window().native());
  if (!native || !native->view) return {};
  const char* uri = webkit_web_view_get_uri(native->view);
  return uri ? uri : "";
}

Status GtkRuntime::load_url_impl(WebView& webview, const std::string& url) {
  GtkNativeWindow* native = native_of(webview.window());
  if (!native || !native->view) return make_error("the web view is gone");
  webkit_web_view_load_uri(native->view, url.c_str());
  return {};
}

// Runs however the top-level window is destroyed: by close_window_impl, by on_web_view_close or by
// the user. Child widgets die with the window, so their pointers are cleared and later calls
// report the view as gone; content is kept because the destructor still releases it.
void GtkRuntime::on_destroy(GtkWidget*, gpointer data) {
  auto* window = static_cast<Window*>(data);
  GtkNativeWindow* native = native_of(*window);
  // Disconnect handlers to avoid callbacks invoked during destruction.
  if (native->view) g_signal_handlers_disconnect_by_data(native->view, window);
  if (native->content) g_signal_handlers_disconnect_by_data(native->content, window);
  native->view = nullptr;
  native->menu_bar = nullptr;
  native->box = nullptr;
  native->window = nullptr;
  auto* self = static_cast<GtkRuntime*>(window->runtime());
  // With no runtime left, nobody is told of the destroyed window.
  if (self) self->on_window_destroyed(*window);
}

void GtkRuntime::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // Each navigation is reported once, at commit; the other load stages are ignored.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* window = static_cast<Window*>(data);
  if (auto* self = static_cast<GtkRuntime*>(window->runtime())) self->on_page_load_started(window->webview());
}

void GtkRuntime::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  // Ended on our own request: nothing was lost.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto* window = static_cast<Window*>(data);
  auto* self = static_cast<GtkRuntime*>(window->runtime());
  if (!self) return;
  // Every reason other than an API request or the memory limit is reported as a crash.
  self->on_web_process_lost(window->webview(), reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                                                   ? "it exceeded its memory limit"
                                                   : "it crashed");
}

// Returning FALSE tells WebKit the message was not handled; that happens when the runtime or view
// is already gone. When on_page_message gives a refusal, the sender's promise is rejected with its
// text; otherwise no reply is sent from here.
gboolean GtkRuntime::on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                       gpointer data) {
  auto* window = static_cast<Window*>(data);
  auto* self = static_cast<GtkRuntime*>(window->runtime());
  GtkNativeWindow* native = native_of(*window);
  if (!self || !native->view) return FALSE;
  std::string body = gtk_compat::value_text(message);
  // The page's current URI goes along so on_page_message can judge the sender; it is empty when
  // WebKit has none.
  const char* uri = webkit_web_view_get_uri(native->view);
  if (auto refusal = self->on_page_message(window->webview(), uri ? uri : "", body)) {
    webkit_script_message_reply_return_error_message(reply, refusal->c_str());
  }
  return TRUE;
}

}  // namespace orvane::shell
