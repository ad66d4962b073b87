// The screen around the windows as GDK sees it (monitors, pointer, theme),
// the user's folders as GLib finds them (XDG variables and user-dirs.dirs),
// and the web engine's version.
#include <algorithm>
#include <cctype>
#include <string>

#include "shell/gtk/gtk_runtime.h"
#include "shell/gtk/gtk_window_system.h"

namespace orvane::shell {

namespace {

// Converts a GDK monitor into the shell's record: geometry and work area both pass through
// physical_rect with the monitor's integer scale factor, which is also stored.
Monitor monitor_of(GdkMonitor* monitor) {
  Monitor out;
  // A missing or empty model name leaves the name at its default.
  if (const char* model = gdk_monitor_get_model(monitor); model && *model) out.name = model;
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry{}, workarea{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &workarea);
  out.bounds = physical_rect(geometry, scale);
  out.work_area = physical_rect(workarea, scale);
  out.scale_factor = scale;
  return out;
}

// Half-open test: the left and top edges are inside, the right and bottom edges are not, so with x
// 0 and width 1920, the point x=1920 belongs to the next monitor, not this one.
bool contains(const PhysicalRect& r, double x, double y) {
  return x >= r.position.x && y >= r.position.y && x < r.position.x + static_cast<double>(r.size.width) &&
         y < r.position.y + static_cast<double>(r.size.height);
}

// Works on a copy lowered through unsigned char, so "Adwaita-Dark" matches as "adwaita-dark" and
// non-ASCII bytes cause no undefined behaviour.
bool ends_with_dark(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  return name.ends_with("-dark") || name.ends_with(":dark");
}

}  // namespace

Result<std::optional<Monitor>> GtkWindowSystem::current_monitor(Window& window) {
  auto* native = static_cast<GtkNativeWindow*>(window.native());
  // A closed window or one without a native GTK window is an error, unlike the empty results
  // below.
  if (!window.is_open() || !native || !native->window) {
    return make_error("the window \"" + window.label() + "\" is gone");
  }
  GdkWindow* gdk_window = gtk_widget_get_window(native->window);
  // A window with no GdkWindow yet (not realized) has no monitor: an empty optional, not an error.
  if (!gdk_window) return std::optional<Monitor>();
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk_window), gdk_window);
  if (!monitor) return std::optional<Monitor>();
  return std::optional<Monitor>(monitor_of(monitor));
}

std::optional<Monitor> GtkWindowSystem::primary_monitor() {
  // GDK may have no primary monitor set, which gives nullopt.
  GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default());
  if (!monitor) return std::nullopt;
  return monitor_of(monitor);
}

std::vector<Monitor> GtkWindowSystem::monitors() {
  GdkDisplay* display = gdk_display_get_default();
  std::vector<Monitor> out;
  // Monitors come in GDK's index order, 0 to n-1.
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    out.push_back(monitor_of(gdk_display_get_monitor(display, i)));
  }
  return out;
}

std::optional<Monitor> GtkWindowSystem::monitor_at(double x, double y) {
  // The first monitor in that order whose physical bounds hold the point wins; a point outside
  // every monitor gives nullopt.
  for (const auto& monitor : monitors()) {
    if (contains(monitor.bounds, x, y)) return monitor;
  }
  return std::nullopt;
}

Result<PhysicalPosition> GtkWindowSystem::cursor_position() {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  // A session without a seat or a pointer device answers with an error.
  if (!pointer) return make_error("this session has no pointer");
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  // GDK reports the pointer in logical coordinates; they are multiplied by the scale of the
  // monitor under the point, or by 1 when there is none, so (100, 50) on a scale-2 monitor gives
  // (200, 100).
  const int scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
  return PhysicalPosition{x * scale, y * scale};
}

// Dark when the settings prefer it or the theme's name says so
// ("Adwaita-dark", or "Adwaita:dark" as GTK_THEME writes it).
Theme GtkWindowSystem::theme(Window* window) {
  // Prefers the settings of the window's own widget, falling back to the default settings when
  // there is no window or widget.
  GtkSettings* settings = nullptr;
  if (window) {
    auto* native = static_cast<GtkNativeWindow*>(window->native());
    if (native && native->window) settings = gtk_widget_get_settings(native->window);
  }
  if (!settings) settings = gtk_settings_get_default();
  // Without any GTK settings, light is assumed.
  if (!settings) return Theme::kLight;
  gboolean prefer_dark = FALSE;
  gchar* name = nullptr;
  // The theme name comes back as a newly allocated copy, freed below.
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name, nullptr);
  bool dark = prefer_dark || (name && ends_with_dark(name));
  g_free(name);
  // GTK_THEME can only force dark; it never turns a dark result into light.
  if (const char* forced = g_getenv("GTK_THEME"); forced && ends_with_dark(forced)) dark = true;
  return dark ? Theme::kDark : Theme::kLight;
}

Result<std::filesystem::path> GtkWindowSystem::user_folder(UserFolder folder) {
  auto special = [](GUserDirectory directory, const char* what) -> Result<std::filesystem::path> {
    // GLib returns null when the user has no such folder configured.
    const char* path = g_get_user_special_dir(directory);
    if (!path) return make_error(std::string("this user has no ") + what + " folder");
    return std::filesystem::path(path);
  };
  switch (folder) {
    case UserFolder::kHome: return std::filesystem::path(g_get_home_dir());
    case UserFolder::kTemp: return std::filesystem::path(g_get_tmp_dir());
    case UserFolder::kConfig: return std::filesystem::path(g_get_user_config_dir());
    case UserFolder::kData: return std::filesystem::path(g_get_user_data_dir());
    case UserFolder::kCache: return std::filesystem::path(g_get_user_cache_dir());
    case UserFolder::kState: return std::filesystem::path(g_get_user_state_dir());
    case UserFolder::kRuntime: {
      // GLib falls back to the cache folder; a runtime folder must be the session's own.
      const char* runtime = g_getenv("XDG_RUNTIME_DIR");
      if (!runtime || !*runtime) return make_error("this session has no runtime folder (XDG_RUNTIME_DIR is not set)");
      return std::filesystem::path(runtime);
    }
    case UserFolder::kDesktop: return special(G_USER_DIRECTORY_DESKTOP, "desktop");
    case UserFolder::kDocuments: return special(G_USER_DIRECTORY_DOCUMENTS, "documents");
    case UserFolder::kDownload: return special(G_USER_DIRECTORY_DOWNLOAD, "download");
    case UserFolder::kMusic: return special(G_USER_DIRECTORY_MUSIC, "music");
    case UserFolder::kPictures: return special(G_USER_DIRECTORY_PICTURES, "pictures");
    case UserFolder::kPublicShare: return special(G_USER_DIRECTORY_PUBLIC_SHARE, "public share");
    case UserFolder::kTemplates: return special(G_USER_DIRECTORY_TEMPLATES, "templates");
    case UserFolder::kVideos: return special(G_USER_DIRECTORY_VIDEOS, "videos");
  }
  // Only reached for a value outside the enum's named cases.
  return make_error("unknown folder");
}

// The major, minor and micro version of the WebKit library loaded at runtime, joined with dots.
std::string GtkWindowSystem::engine_version() {
  return std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
         std::to_string(webkit_get_micro_version());
}

// Points at the runtime's own member, so it is valid only as long as the runtime is.
WindowSystem* GtkRuntime::window_system_impl() { return &window_system_; }

}  // namespace orvane::shell
