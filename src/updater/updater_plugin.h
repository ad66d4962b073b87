// The updater component as the shell sees it at assembly: a plugin named
// "updater", built from its default options. Its only settings come from the
// application context (`read_updater_settings`), checked when the shell sets
// the plugin up. The feed check, download and hand-over are `Updater`'s
// (updater.h), built from these settings.
#pragma once

#include <optional>
#include <string_view>

#include "common/result.h"
#include "shell/app_context.h"
#include "updater/updater_settings.h"

namespace orvane::updater {

inline constexpr std::string_view PLUGIN_NAME = "updater";

class UpdaterPlugin {
 public:
  std::string_view name() const { return PLUGIN_NAME; }

  // Set-up hook: reads and keeps the settings; fails when they are invalid.
  Status setup(const shell::AppContext& context);

  // The settings taken at set-up; none before a successful set-up.
  const std::optional<UpdaterSettings>& settings() const { return settings_; }

 private:
  std::optional<UpdaterSettings> settings_;
};

// The updater with its default options; the integrator adds it to the shell
// builder under `PLUGIN_NAME`.
UpdaterPlugin updater_plugin();

}  // namespace orvane::updater
