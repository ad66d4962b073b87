// Tray icons of the WebKitGTK backend, through the desktop's status notifier
// (libayatana-appindicator). An icon image goes to the notifier as a PNG
// file in a private folder of ours, named anew for every change so that the
// desktop does not show a cached picture.
#include <libayatana-appindicator/app-indicator.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "common/log.h"
#include "shell/gtk/gtk_image.h"
#include "shell/gtk/gtk_runtime.h"

namespace orvane::shell {

namespace {

constexpr const char* LOG_TARGET = "orvane_shell";
constexpr const char* WATCHER = "org.kde.StatusNotifierWatcher";
constexpr int BUS_TIMEOUT_MS = 2000;

// The status notifier shows icons only while a watcher owns its name on the
// session bus; without one the library would fall back to an old X11 tray.
Status status_notifier_present() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::string message = "tray icons need the desktop session's message bus: " +
                          std::string(error ? error->message : "it cannot be reached");
    g_clear_error(&error);
    return make_error(message);
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", WATCHER), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, BUS_TIMEOUT_MS, nullptr, &error);
  // The first reference is kept for the life of the process: the indicator
  // library fetches the same shared connection, and a fetch that meets the
  // connection going away with its last reference fails.
  static GDBusConnection* kept = nullptr;
  if (!kept) {
    kept = bus;
  } else {
    g_object_unref(bus);
  }
  if (!reply) {
    std::string message = "could not ask the session bus for a status-notifier watcher: " +
                          std::string(error ? error->message : "no answer");
    g_clear_error(&error);
    return make_error(message);
  }
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  if (!owned) {
    return make_error(std::string("this desktop session shows no tray icons: no status-notifier watcher (") + WATCHER +
                      ") is on the session bus");
  }
  return {};
}

struct GtkNativeTray : NativeTray {
  AppIndicator* indicator = nullptr;
  GtkWidget* menu = nullptr;
  std::filesystem::path icon_dir;   // our private folder, empty until the first icon
  std::filesystem::path icon_base;  // the folder it was made in
  std::filesystem::path icon_file;
  std::string icon_name;
  std::shared_ptr<Image> icon;  // the image the file holds
  unsigned serial = 0;

  ~GtkNativeTray() override {
    if (indicator) {
      app_indicator_set_status(indicator, APP_INDICATOR_STATUS_PASSIVE);
      g_object_unref(indicator);
    }
    drop_menu();
    drop_icon_dir();
  }

  // The menu is ours (one reference) and the indicator's while it shows it.
  void drop_menu() {
    if (!menu) return;
    gtk_widget_destroy(menu);
    g_object_unref(menu);
    menu = nullptr;
  }

  void drop_icon_dir() {
    if (icon_dir.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(icon_dir, ignored);
    icon_dir.clear();
    icon_file.clear();
    icon.reset();
  }

  // Writes the image as a new file unless the current one holds it; answers
  // the file's name without ".png", the icon name.
  Result<std::string> write_icon(const std::shared_ptr<Image>& image, const std::filesystem::path& base) {
    if (image == icon && icon_base == base && !icon_dir.empty()) return icon_name;
    if (icon_dir.empty() || icon_base != base) {
      drop_icon_dir();
      std::string pattern = (base / "orvane-tray-XXXXXX").string();
      if (!g_mkdtemp_full(pattern.data(), 0700)) {
        return make_error("could not make a folder for the tray icon in " + base.string() + ": " + g_strerror(errno));
      }
      icon_dir = pattern;
      icon_base = base;
    }
    std::string name = "icon-" + std::to_string(++serial);
    auto file = icon_dir / (name + ".png");
    GdkPixbuf* pixbuf = pixbuf_of(image->pixels());
    GError* error = nullptr;
    bool saved = gdk_pixbuf_save(pixbuf, file.c_str(), "png", &error, nullptr);
    g_object_unref(pixbuf);
    if (!saved) {
      std::string message =
          "could not write the tray icon " + file.string() + ": " + (error ? error->message : "unknown error");
      g_clear_error(&error);
      return make_error(message);
    }
    std::error_code ignored;
    if (!icon_file.empty()) std::filesystem::remove(icon_file, ignored);
    icon_file = file;
    icon_name = name;
    icon = image;
    return name;
  }
};

}  // namespace

Status GtkRuntime::show_tray_impl(TrayIcon& tray) {
  if (!tray.native) {
    if (Status present = status_notifier_present(); !present) return present;
    auto native = std::make_unique<GtkNativeTray>();
    std::string id = context().identifier + "-" + std::to_string(tray.rid());
    native->indicator = app_indicator_new(id.c_str(), "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (!native->indicator) return make_error("could not create the tray icon");
    tray.native = std::move(native);
    ORVANE_INFO(LOG_TARGET, "tray icon {} created", tray.id);
  }
  auto* native = static_cast<GtkNativeTray*>(tray.native.get());
  AppIndicator* indicator = native->indicator;

  const std::string description = tray.tooltip.value_or("");
  if (tray.icon) {
    auto base = tray.temp_dir.value_or(std::filesystem::path(g_get_tmp_dir()));
    auto name = native->write_icon(tray.icon, base);
    if (!name) return Error{name.error()};
    app_indicator_set_icon_theme_path(indicator, native->icon_dir.c_str());
    app_indicator_set_icon_full(indicator, name->c_str(), description.c_str());
  } else {
    native->drop_icon_dir();
    app_indicator_set_icon_full(indicator, "application-x-executable", description.c_str());
  }
  const std::string title = tray.title.value_or(context().product_name);
  app_indicator_set_title(indicator, title.c_str());
  app_indicator_set_label(indicator, tray.title.value_or("").c_str(), "");

  // The notifier shows no icon without a menu, so an icon without one gets an empty menu.
  GtkWidget* menu = GTK_WIDGET(g_object_ref_sink(gtk_menu_new()));
  if (tray.menu) build_menu_shell(menu, *tray.menu, tray.owner, nullptr);
  gtk_widget_show_all(menu);
  app_indicator_set_menu(indicator, GTK_MENU(menu));
  native->drop_menu();
  native->menu = menu;

  app_indicator_set_status(indicator, tray.visible ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
  return {};
}

}  // namespace orvane::shell
