#include "updater/desktop_launch.h"

#include <gio/gio.h>

#include <string>

namespace orvane::updater {

Status open_with_default_application(const std::filesystem::path& file, std::string_view media_type) {
  const std::string type(media_type);
  GAppInfo* application = g_app_info_get_default_for_type(type.c_str(), FALSE);
  if (application == nullptr) return make_error("no application is associated with the installer");
  GFile* target = g_file_new_for_path(file.c_str());
  GList files{target, nullptr, nullptr};
  GError* error = nullptr;
  const bool launched = g_app_info_launch(application, &files, nullptr, &error);
  std::string failure;
  if (!launched) failure = error != nullptr ? error->message : "the installer could not be started";
  if (error != nullptr) g_error_free(error);
  g_object_unref(target);
  g_object_unref(application);
  if (!launched) return make_error(failure);
  // An application started over the session bus gets its message only once
  // it is written out; the process may end right after this returns.
  if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
  }
  return {};
}

}  // namespace orvane::updater
