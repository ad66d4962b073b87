// The compiled-in application context handed to the shell before it runs.
// Built once on the context thread, read-only afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/access_control.h"
#include "shell/embedded_assets.h"
#include "shell/window_config.h"

namespace orvane::shell {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre_release;
  std::string build;
};

struct Icon {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct BuildSettings {
  std::string dev_url;        // the front end's development server
  std::string frontend_dist;  // relative folder of the front end's build output
  std::vector<std::string> icons;
};

struct AppContext {
  std::string product_name;
  std::string version_text;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
  std::string identifier;  // also the name of the application's data folder

  std::vector<WindowConfig> windows;
  std::string csp;  // empty: no policy configured
  // Plugin settings by plugin name, e.g. {"updater": {"endpoints": [...], "pubkey": "..."}}.
  nlohmann::json plugins = nlohmann::json::object();
  std::optional<Icon> default_window_icon;
  BuildSettings build;

  std::shared_ptr<const EmbeddedAssets> assets;
  AccessControlTables access_control;

  // Test builds only: lets a WebDriver session drive the windows.
  bool automation_allowed = false;
};

}  // namespace orvane::shell
