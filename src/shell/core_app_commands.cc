// "core:app": the compiled-in identity and version, and what the system says
// about the application's environment.
#include <memory>

#include "shell/app_info.h"
#include "shell/core_call.h"
#include "shell/core_window_commands.h"
#include "shell/image.h"
#include "shell/runtime.h"
#include "shell/window_records.h"

namespace orvane::shell {

namespace {

using nlohmann::ordered_json;

// Maps none to JSON null, so the page gets null instead of a rejection.
ordered_json optional_text(const std::optional<std::string>& text) {
  return text ? ordered_json(*text) : ordered_json(nullptr);
}

CoreAnswer version(CoreCall& c) { return ordered_json(c.call.app.config().version_text); }
CoreAnswer name(CoreCall& c) { return ordered_json(c.call.app.config().product_name); }
CoreAnswer identifier(CoreCall& c) { return ordered_json(c.call.app.config().identifier); }
// Both read the system on each call: the locale from the environment, the bundle kind through
// dpkg-query against the system's own database, since no dpkg_admin is passed.
CoreAnswer locale(CoreCall&) { return optional_text(user_locale()); }
CoreAnswer bundle(CoreCall& c) { return optional_text(bundle_kind(c.call.app.config().package_name)); }

// Without a window system this and theme reject with the text from window_system_of.
CoreAnswer runtime_version(CoreCall& c) {
  auto system = window_system_of(c.runtime);
  if (!system) return Error{system.error()};
  return ordered_json((*system)->engine_version());
}

CoreAnswer theme(CoreCall& c) {
  auto system = window_system_of(c.runtime);
  if (!system) return Error{system.error()};
  return theme_json((*system)->theme(nullptr));
}

// The id of a new image of the compiled-in icon that belongs to the calling
// window, or null without an icon.
CoreAnswer default_window_icon(CoreCall& c) {
  // No icon answers null; bad pixels reject with rgba_image's error; otherwise the image is
  // registered under the calling webview's label and the value add returns is the answer.
  const auto& icon = c.call.app.config().default_window_icon;
  if (!icon) return ordered_json(nullptr);
  Result<RgbaImage> pixels = rgba_image(icon->rgba, icon->width, icon->height);
  if (!pixels) return Error{pixels.error()};
  return ordered_json(c.runtime.resources().add(c.call.webview_label, std::make_shared<Image>(std::move(*pixels))));
}

// Page-visible names; "bundle_kind" is served by bundle.
const CoreCommandTable APP_COMMANDS = {
    {"version", version},
    {"name", name},
    {"identifier", identifier},
    {"runtime_version", runtime_version},
    {"bundle_kind", bundle},
    {"locale", locale},
    {"default_window_icon", default_window_icon},
    {"theme", theme},
};

}  // namespace

bool handle_app_command(Runtime& runtime, const std::string& command, Invoke& call) {
  // False for a name not in the table, leaving the call unsettled for another group.
  return run_core_command(APP_COMMANDS, runtime, command, call);
}

}  // namespace orvane::shell
