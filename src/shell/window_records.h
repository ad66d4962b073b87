// The JSON answers of the window, web-view and monitor queries: compact
// objects whose keys keep the order written here.
#pragma once

#include <optional>

#include <nlohmann/json.hpp>

#include "shell/window_system.h"

namespace orvane::shell {

// {"x", "y"}
nlohmann::ordered_json position_json(const PhysicalPosition& position);
// {"width", "height"}
nlohmann::ordered_json size_json(const PhysicalSize& size);
// {"name", "size", "position", "workArea": {"position", "size"}, "scaleFactor"}; null for none.
nlohmann::ordered_json monitor_json(const std::optional<Monitor>& monitor);
// "light" or "dark"
nlohmann::ordered_json theme_json(Theme theme);

}  // namespace orvane::shell
