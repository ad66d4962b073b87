// X11-only calls, kept out of the other files: Xlib's headers define macros
// (Status, None, Bool) that clash with ordinary names.
#include <gdk/gdkx.h>

#include "shell/gtk/compat.h"

namespace orvane::shell::gtk_compat {

guint32 user_time(GdkWindow* window) {
  if (window && GDK_IS_X11_WINDOW(window)) return gdk_x11_get_server_time(window);
  return GDK_CURRENT_TIME;
}

}  // namespace orvane::shell::gtk_compat
