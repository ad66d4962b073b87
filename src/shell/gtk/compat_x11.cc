// X11-only calls, kept out of the other files: Xlib's headers define macros
// (Status, None, Bool) that clash with ordinary names.
#include <gdk/gdkx.h>

#include "shell/gtk/compat.h"

namespace orvane::shell::gtk_compat {
namespace {

struct Stamp {
  ::Window window;
  Atom atom;
};

Bool is_stamp(Display*, XEvent* event, XPointer data) {
  const auto* stamp = reinterpret_cast<const Stamp*>(data);
  return event->type == PropertyNotify && event->xproperty.window == stamp->window &&
         event->xproperty.atom == stamp->atom;
}

XErrorHandler gdk_error_handler = nullptr;

// Another client may destroy one of our windows (xdotool windowclose does);
// until GDK reads of it, GTK's own requests on that window fail with
// BadWindow or BadDrawable, which GDK would end the program for.
int on_x_error(Display* xdisplay, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable) {
    GdkDisplay* display = gdk_x11_lookup_xdisplay(xdisplay);
    if (display != nullptr && gdk_x11_window_lookup_for_display(display, error->resourceid) != nullptr) return 0;
  }
  return gdk_error_handler != nullptr ? gdk_error_handler(xdisplay, error) : 0;
}

}  // namespace

void survive_vanished_windows() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display) || gdk_error_handler != nullptr) return;
  gdk_error_handler = XSetErrorHandler(on_x_error);
}

bool present(GtkWindow* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk_window == nullptr || gdk_window_is_destroyed(gdk_window)) return false;
  if (!GDK_IS_X11_WINDOW(gdk_window)) {
    gtk_window_present_with_time(window, GDK_CURRENT_TIME);
    return true;
  }
  // The server's time comes with the event of a property change on the
  // window, as in gdk_x11_get_server_time; that one waits for the event
  // without end, which never comes when the window is gone.
  GdkDisplay* display = gdk_window_get_display(gdk_window);
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  Stamp stamp{GDK_WINDOW_XID(gdk_window), gdk_x11_get_xatom_by_name_for_display(display, "GDK_TIMESTAMP_PROP")};
  const unsigned char byte = 'a';
  gdk_x11_display_error_trap_push(display);
  XChangeProperty(xdisplay, stamp.window, stamp.atom, stamp.atom, 8, PropModeReplace, &byte, 1);
  // The pop waits for the server: the change's event has arrived by then,
  // unless the window was gone.
  gdk_x11_display_error_trap_pop_ignored(display);
  XSync(xdisplay, False);
  XEvent event;
  if (!XCheckIfEvent(xdisplay, &event, is_stamp, reinterpret_cast<XPointer>(&stamp))) return false;
  // The window may still go before these requests reach the server.
  gdk_x11_display_error_trap_push(display);
  gtk_window_present_with_time(window, static_cast<guint32>(event.xproperty.time));
  gdk_x11_display_error_trap_pop_ignored(display);
  return true;
}

}  // namespace orvane::shell::gtk_compat
