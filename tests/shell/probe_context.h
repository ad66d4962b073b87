// The application context of the window probes: one window "main" of 640 by
// 480 logical pixels (at least 320 by 240), centred, created by the set-up
// hook on `url`, and a 2x2 default icon whose first pixel is (10, 20, 30, 255).
#pragma once

#include <string>

#include "shell/app_context.h"

namespace orvane::testing {

inline shell::AppContext probe_context(const std::string& url) {
  shell::AppContext context;
  context.product_name = "Probe";
  context.identifier = "test.orvane.probe";
  context.automation_allowed = true;
  shell::WindowConfig config;
  config.label = "main";
  config.create = false;
  config.title = "Orvane probe";
  config.url = url;
  config.inner_size = {640, 480};
  config.min_inner_size = shell::Size{320, 240};
  config.center = true;
  config.background_color = shell::Color{6, 26, 58, 255};
  context.windows.push_back(config);
  context.default_window_icon = shell::Icon{{10, 20, 30, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}, 2, 2};
  return context;
}

}  // namespace orvane::testing
