// The window system of the WebKitGTK backend: GTK 3 windows and GDK's view of
// the screen, the web views' inspector and zoom, GLib's user folders.
// UI thread only.
#pragma once

#include <gtk/gtk.h>

#include "shell/window_system.h"

namespace orvane::shell {

// A rectangle of GDK's logical pixels in physical pixels.
PhysicalRect physical_rect(const GdkRectangle& logical, int scale);

class GtkWindowSystem : public WindowSystem {
 public:
  Result<WindowState> window_state(Window& window) override;
  Result<std::optional<Monitor>> current_monitor(Window& window) override;
  std::optional<Monitor> primary_monitor() override;
  std::vector<Monitor> monitors() override;
  std::optional<Monitor> monitor_at(double x, double y) override;
  Result<PhysicalPosition> cursor_position() override;
  Theme theme(Window* window) override;

  Status set_inner_size(Window& window, double logical_width, double logical_height) override;
  Status set_position(Window& window, double logical_x, double logical_y) override;
  Status minimize(Window& window) override;
  Status maximize(Window& window) override;
  Status toggle_maximize(Window& window) override;
  Status set_fullscreen(Window& window, bool fullscreen) override;
  Status focus(Window& window) override;

  Result<PhysicalRect> webview_bounds(WebView& webview) override;
  void toggle_devtools(WebView& webview, std::function<void(Status)> done) override;
  Status set_zoom(WebView& webview, double factor) override;

  Result<std::filesystem::path> user_folder(UserFolder folder) override;
  std::string engine_version() override;
};

}  // namespace orvane::shell
