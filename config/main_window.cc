/*
 * Builds the main window's record from the identity and window constants; build_app_context_from
 * checks its URL afterwards.
 */
#include "main_window.h"

#include <string>

#include "identity.h"

namespace orvane::config {

shell::WindowConfig main_window_config() {
  shell::WindowConfig window;
  window.label = std::string(MAIN_WINDOW_LABEL);
  window.create = false;
  window.url = std::string(MAIN_WINDOW_URL);
  window.title = std::string(PRODUCT_NAME);
  window.inner_size = {1440, 900};
  window.min_inner_size = shell::Size{1024, 700};
  window.center = true;
  window.background_color = shell::Color{6, 26, 58, 255};
  return window;
}

}  // namespace orvane::config
