#include <gtk/gtk.h>

#include "default_icon.h"

namespace orvane::config {

// The toolkit's size for a full-size icon (drag-and-drop size, 32 by default);
// the lookup needs no display.
IconSize reported_icon_size() {
  IconSize size;
  if (!gtk_icon_size_lookup(GTK_ICON_SIZE_DND, &size.width, &size.height)) return {};
  return size;
}

}  // namespace orvane::config
