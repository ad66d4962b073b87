/*
 * Shell-level commands: a JSON encoding of the desktop-shortcut record, a restart passed straight
 * to the shell, and shortcut status and install answers built only from fixed texts.
 */
#include "lib/shell_commands.h"

#include "json/writer.h"

namespace orvane::lib {

std::string desktop_shortcut_status_json(const DesktopShortcutStatus& status) {
  // Absent paths become JSON null rather than an empty string; a default record gives
  // "appimagePath":null.
  auto text_or_null = [](const std::optional<std::string>& text) {
    return text ? json::OrderedJson(*text) : json::OrderedJson(nullptr);
  };
  json::OrderedJson object = json::OrderedJson::object();
  object["supported"] = status.supported;
  object["installed"] = status.installed;
  object["appimagePath"] = text_or_null(status.appimage_path);
  object["shortcutPath"] = text_or_null(status.shortcut_path);
  object["message"] = status.message;
  // If compact writing fails, the library's own dump is used instead, with indent -1 (no line
  // breaks) and invalid UTF-8 replaced, so some text is always returned.
  if (Result<std::string> text = json::to_compact_text(object)) return std::move(text.value());
  return object.dump(-1, ' ', false, json::OrderedJson::error_handler_t::replace);
}

void restart_app(const shell::AppHandle& app) { app.restart(); }

// The returned record keeps both flags false and both paths absent; only the message is set.
DesktopShortcutStatus desktop_shortcut_status(const shell::AppHandle&) {
  DesktopShortcutStatus status;
  status.message = "Desktop shortcuts are only used by the Linux AppImage.";
  return status;
}

Result<DesktopShortcutStatus> desktop_shortcut_install(const shell::AppHandle&) {
  return Error{"Desktop shortcuts are only available in the Linux AppImage."};
}

}  // namespace orvane::lib
