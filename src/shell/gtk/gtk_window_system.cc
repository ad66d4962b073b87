// Windows and web views as GTK and GDK see them, and the changes asked of
// them. GDK measures in logical pixels; answers are physical, multiplied by
// the window's scale factor.
#include "shell/gtk/gtk_window_system.h"

#include <cmath>

#include "shell/gtk/compat.h"
#include "shell/gtk/gtk_inspector.h"
#include "shell/gtk/gtk_runtime.h"

namespace orvane::shell {

namespace {

Status gone(const Window& window) { return make_error("the window \"" + window.label() + "\" is gone"); }

GtkNativeWindow* native_of(Window& window) { return static_cast<GtkNativeWindow*>(window.native()); }

// The window's GTK widget, realized so that GDK can answer for it.
Result<GtkWidget*> widget_of(Window& window) {
  GtkNativeWindow* native = native_of(window);
  // A closed window, a missing native part or a destroyed widget all give the same "gone" error.
  if (!window.is_open() || !native || !native->window) return Error{gone(window).error()};
  // gtk_widget_get_window returns null for an unrealized widget; realizing creates the GdkWindow
  // without showing it.
  if (!gtk_widget_get_realized(native->window)) gtk_widget_realize(native->window);
  return native->window;
}

Result<WebKitWebView*> view_of(WebView& webview) {
  GtkNativeWindow* native = native_of(webview.window());
  if (!webview.window().is_open() || !native || !native->view) {
    return make_error("the web view \"" + webview.label() + "\" is gone");
  }
  return native->view;
}

// std::lround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int rounded(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

// Negative sizes are clamped to 0 before scaling; positions are not. At scale 2, x=10 and
// width=800 become x=20 and width=1600.
PhysicalRect physical_rect(const GdkRectangle& r, int scale) {
  return {{r.x * scale, r.y * scale},
          {static_cast<std::uint32_t>(std::max(0, r.width) * scale),
           static_cast<std::uint32_t>(std::max(0, r.height) * scale)}};
}

// The inner rectangle is the client area's root-window origin and size; the outer one is the frame
// extents, which include the window manager's borders and title bar. Both are scaled by the
// integer factor.
Result<WindowState> GtkWindowSystem::window_state(Window& window) {
  auto widget = widget_of(window);
  if (!widget) return Error{widget.error()};
  GtkWindow* gtk_window = GTK_WINDOW(*widget);
  GdkWindow* gdk_window = gtk_widget_get_window(*widget);
  const int scale = gtk_widget_get_scale_factor(*widget);

  WindowState state;
  const char* title = gtk_window_get_title(gtk_window);
  state.title = title ? title : "";
  state.scale_factor = scale;
  GdkRectangle inner{};
  gdk_window_get_origin(gdk_window, &inner.x, &inner.y);
  inner.width = gdk_window_get_width(gdk_window);
  inner.height = gdk_window_get_height(gdk_window);
  state.inner = physical_rect(inner, scale);
  GdkRectangle outer{};
  gdk_window_get_frame_extents(gdk_window, &outer);
  state.outer = physical_rect(outer, scale);

  const GdkWindowState flags = gdk_window_get_state(gdk_window);
  // Each state bit is masked out of the flags and converted to bool.
  state.fullscreen = flags & GDK_WINDOW_STATE_FULLSCREEN;
  state.minimized = flags & GDK_WINDOW_STATE_ICONIFIED;
  state.maximized = flags & GDK_WINDOW_STATE_MAXIMIZED;
  state.always_on_top = flags & GDK_WINDOW_STATE_ABOVE;
  state.always_on_bottom = flags & GDK_WINDOW_STATE_BELOW;
  // Keyboard focus as the window last heard of it from the X server.
  state.focused = gtk_window_is_active(gtk_window);
  state.decorated = gtk_window_get_decorated(gtk_window);
  state.resizable = gtk_window_get_resizable(gtk_window);
  state.closable = gtk_window_get_deletable(gtk_window);
  // This is GTK's visible flag; a minimized window can still report visible.
  state.visible = gtk_widget_get_visible(*widget);
  // The window counts as enabled while it is sensitive to input.
  state.enabled = gtk_widget_get_sensitive(*widget);
  return state;
}

Status GtkWindowSystem::set_inner_size(Window& window, double logical_width, double logical_height) {
  auto widget = widget_of(window);
  if (!widget) return Error{widget.error()};
  // gtk_window_resize takes logical pixels and needs positive sizes, so a width of 0.4 rounds to 0
  // and is raised to 1.
  gtk_window_resize(GTK_WINDOW(*widget), std::max(1, rounded(logical_width)), std::max(1, rounded(logical_height)));
  return {};
}

// The frame's top left corner goes to the point, as the window manager places it.
Status GtkWindowSystem::set_position(Window& window, double logical_x, double logical_y) {
  auto widget = widget_of(window);
  if (!widget) return Error{widget.error()};
  gtk_window_move(GTK_WINDOW(*widget), rounded(logical_x), rounded(logical_y));
  return {};
}

Status GtkWindowSystem::minimize(Window& window) {
  auto widget = widget_of(window);
  if (!widget) return Error{widget.error()};
  // Iconifying is a request to the window manager, so success here does not mean the window is
  // minimized yet.
  gtk_window_iconify(GTK_WINDOW(*widget));
  return {};
}

Status GtkWindowSystem::maximize(Window& window) {
  auto widget = widget_of(window);
  if (!widget) return Error{widget.error()};
  gtk_window_maximize(GTK_WINDOW(*widget));
  return {};
}

// As a double click on a title bar: only a window that may be resized and
// maximised changes.
Status GtkWindowSystem::toggle_maximize(Window& window) {
  auto widget = widget_of(window);
  if (!widget) return Error{widget.error()};
  GtkWindow* gtk_window = GTK_WINDOW(*widget);
  // A window that cannot be resized or maximised is left as it is and still reports success.
  if (!gtk_window_get_resizable(gtk_window) || !window.config().maximizable) return {};
  if (gtk_window_is_maximized(gtk_window)) {
    gtk_window_unmaximize(gtk_window);
  } else {
    gtk_window_maximize(gtk_window);
  }
  return {};
}

Status GtkWindowSystem::set_fullscreen(Window& window, bool fullscreen) {
  auto widget = widget_of(window);
  if (!widget) return Error{widget.error()};
  if (fullscreen) {
    gtk_window_fullscreen(GTK_WINDOW(*widget));
  } else {
    gtk_window_unfullscreen(GTK_WINDOW(*widget));
  }
  return {};
}

Status GtkWindowSystem::focus(Window& window) {
  auto widget = widget_of(window);
  if (!widget) return Error{widget.error()};
  // A false answer from the presenting helper is reported as the window being gone.
  if (!gtk_compat::present(GTK_WINDOW(*widget))) return gone(window);
  return {};
}

// Position is the view's offset inside its top-level window; a view 30 logical pixels below the
// top gives y = 60 at scale 2.
Result<PhysicalRect> GtkWindowSystem::webview_bounds(WebView& webview) {
  auto view = view_of(webview);
  if (!view) return Error{view.error()};
  GtkWidget* widget = GTK_WIDGET(*view);
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
  GdkRectangle bounds{};
  gtk_widget_translate_coordinates(widget, toplevel, 0, 0, &bounds.x, &bounds.y);
  bounds.width = gtk_widget_get_allocated_width(widget);
  bounds.height = gtk_widget_get_allocated_height(widget);
  return physical_rect(bounds, gtk_widget_get_scale_factor(widget));
}

// The inspector needs the developer extras, which stay on once asked for.
void GtkWindowSystem::toggle_devtools(WebView& webview, std::function<void(Status)> done) {
  auto view = view_of(webview);
  if (!view) {
    done(Error{view.error()});
    return;
  }
  webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(*view), TRUE);
  toggle_inspector(*view, [done = std::move(done)] { done(Status{}); });
}

Status GtkWindowSystem::set_zoom(WebView& webview, double factor) {
  auto view = view_of(webview);
  if (!view) return Error{view.error()};
  // The factor goes straight to WebKit's zoom level, where 1.0 is normal size.
  webkit_web_view_set_zoom_level(*view, factor);
  return {};
}

}  // namespace orvane::shell
