// What the shell's window, web-view, path and application command groups ask
// of the window system: the real state of a window and its web view, the
// monitors, the pointer, the desktop's theme and the user's folders, and the
// changes those commands make. A backend offers it through
// Runtime::window_system(); every call is on the UI thread.
//
// Positions and sizes are physical pixels of the screen unless a name says
// otherwise; a window's scale factor converts its logical pixels into them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace orvane::shell {

class Window;
class WebView;

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct PhysicalRect {
  PhysicalPosition position;
  PhysicalSize size;
};

struct Monitor {
  std::optional<std::string> name;  // none when the system names no model
  PhysicalRect bounds;
  PhysicalRect work_area;  // the part that panels and docks leave free
  double scale_factor = 1;
};

enum class Theme { kLight, kDark };

// A window as the window system sees it at the moment of asking.
struct WindowState {
  std::string title;
  double scale_factor = 1;
  PhysicalRect inner;  // the client area, without the frame
  PhysicalRect outer;  // with the frame the window manager draws
  bool fullscreen = false;
  bool minimized = false;
  bool maximized = false;
  bool focused = false;
  bool decorated = false;
  bool resizable = false;
  bool closable = false;
  bool visible = false;
  bool enabled = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
};

// The user's folders that the window system knows; the application's own
// folders are made from these.
enum class UserFolder {
  kHome,
  kTemp,
  kConfig,
  kData,
  kCache,
  kState,
  kRuntime,
  kDesktop,
  kDocuments,
  kDownload,
  kMusic,
  kPictures,
  kPublicShare,
  kTemplates,
  kVideos,
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  virtual Result<WindowState> window_state(Window& window) = 0;
  // None when the window lies on no monitor.
  virtual Result<std::optional<Monitor>> current_monitor(Window& window) = 0;
  virtual std::optional<Monitor> primary_monitor() = 0;
  virtual std::vector<Monitor> monitors() = 0;
  // The monitor holding the point, in physical pixels; none outside every monitor.
  virtual std::optional<Monitor> monitor_at(double x, double y) = 0;
  // The pointer in physical pixels of the screen.
  virtual Result<PhysicalPosition> cursor_position() = 0;
  // The window's theme; with no window, the application's.
  virtual Theme theme(Window* window) = 0;

  // Changes are asked of the window system and answered at once; the window
  // manager carries them out a moment later.
  virtual Status set_inner_size(Window& window, double logical_width, double logical_height) = 0;
  virtual Status set_position(Window& window, double logical_x, double logical_y) = 0;
  virtual Status minimize(Window& window) = 0;
  virtual Status maximize(Window& window) = 0;
  virtual Status toggle_maximize(Window& window) = 0;
  virtual Status set_fullscreen(Window& window, bool fullscreen) = 0;
  virtual Status focus(Window& window) = 0;

  // The web view inside its window: position relative to the window's client area.
  virtual Result<PhysicalRect> webview_bounds(WebView& webview) = 0;
  // Opens the web view's inspector, or closes it; toggles are applied in
  // order. `done` runs once the inspector is as this toggle and those before
  // it want it.
  virtual void toggle_devtools(WebView& webview, std::function<void(Status)> done) = 0;
  virtual Status set_zoom(WebView& webview, double factor) = 0;

  // The folder's path; an error naming the folder when the system has none.
  virtual Result<std::filesystem::path> user_folder(UserFolder folder) = 0;
  // The web engine's version, e.g. "2.50.6".
  virtual std::string engine_version() = 0;
};

}  // namespace orvane::shell
