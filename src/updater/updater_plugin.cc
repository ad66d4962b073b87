/*
 * Set-up reads the `updater` plugin settings from the app context and keeps them only when they
 * are valid.
 */
#include "updater/updater_plugin.h"

namespace orvane::updater {

Status UpdaterPlugin::setup(const shell::AppContext& context) {
  auto settings = read_updater_settings(context.plugins);
  if (!settings) return Error{settings.error()};
  settings_ = std::move(*settings);
  return {};
}

UpdaterPlugin updater_plugin() { return UpdaterPlugin(); }

}  // namespace orvane::updater
