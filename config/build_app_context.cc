/*
 * Fills the shell's application context from the compiled-in constants and parses or checks the
 * values that can be malformed. The require helpers turn any failed Result or Status into
 * ContextBuildError. A bad version, URL or access-control table therefore aborts the build instead
 * of leaving a partly filled context.
 */
#include "app_context_builder.h"

#include <string>

#include "access_control_grants.h"
#include "default_icon.h"
#include "identity.h"
#include "main_window.h"
#include "updater/absolute_url.h"
#include "updater/semver.h"

namespace orvane::config {
namespace {

// Prefixes the error with "invalid " and the value's description, e.g. "invalid version: "
// followed by the parser's text; on success the parsed value is moved out.
template <typename T>
T require(Result<T> parsed, std::string_view what) {
  if (!parsed) throw ContextBuildError("invalid " + std::string(what) + ": " + parsed.error());
  return std::move(*parsed);
}

void require(const Status& checked, std::string_view what) {
  if (!checked) throw ContextBuildError("invalid " + std::string(what) + ": " + checked.error());
}

nlohmann::json plugin_settings() {
  return {{"updater",
           {{"endpoints", nlohmann::json::array({std::string(UPDATER_ENDPOINT)})},
            {"pubkey", std::string(UPDATER_PUBKEY)}}}};
}

}  // namespace

shell::AppContext build_app_context_from(std::shared_ptr<const shell::EmbeddedAssets> assets) {
  shell::AppContext context;
  context.product_name = std::string(PRODUCT_NAME);
  context.version_text = std::string(VERSION_TEXT);
  context.version = require(updater::parse_semver(VERSION_TEXT), "version");
  context.authors = std::string(AUTHORS);
  context.description = std::string(DESCRIPTION);
  context.package_name = std::string(PACKAGE_NAME);
  context.identifier = std::string(IDENTIFIER);

  shell::WindowConfig window = main_window_config();
  // The window's URL is checked here because main_window_config itself validates nothing.
  require(updater::check_absolute_url(window.url), "start URL");
  context.windows.push_back(std::move(window));

  context.csp = std::string(CONFIGURED_CSP);
  context.plugins = plugin_settings();
  // Unlike the other values, the icon cannot stop the build: on failure the field stays empty and
  // a warning is logged.
  context.default_window_icon = load_default_window_icon(app_icon_png(), reported_icon_size());

  // The development URL is only checked and stored as text.
  require(updater::check_absolute_url(DEV_URL), "development server URL");
  context.build.dev_url = std::string(DEV_URL);
  context.build.frontend_dist = std::string(FRONTEND_DIST);
  context.build.icons.assign(BUNDLE_ICONS.begin(), BUNDLE_ICONS.end());

  // The context takes shared ownership of the embedded-file table.
  context.assets = std::move(assets);
  context.access_control = require(acl::access_control_tables(), "access-control tables");
  context.automation_allowed = AUTOMATION_ALLOWED;
  return context;
}

}  // namespace orvane::config
