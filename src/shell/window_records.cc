/*
 * Turns window-system records into ordered JSON whose keys follow the order written, building
 * monitors from the position and size helpers.
 */
#include "shell/window_records.h"

namespace orvane::shell {

nlohmann::ordered_json position_json(const PhysicalPosition& position) {
  return {{"x", position.x}, {"y", position.y}};
}

nlohmann::ordered_json size_json(const PhysicalSize& size) { return {{"width", size.width}, {"height", size.height}}; }

nlohmann::ordered_json monitor_json(const std::optional<Monitor>& monitor) {
  // With no monitor the answer is JSON null, not an empty object.
  if (!monitor) return nullptr;
  nlohmann::ordered_json out;
  // A monitor without a model name still carries a "name" key, set to null, so every monitor
  // object has the same keys.
  out["name"] = monitor->name ? nlohmann::ordered_json(*monitor->name) : nlohmann::ordered_json(nullptr);
  out["size"] = size_json(monitor->bounds.size);
  out["position"] = position_json(monitor->bounds.position);
  out["workArea"] = {{"position", position_json(monitor->work_area.position)},
                     {"size", size_json(monitor->work_area.size)}};
  out["scaleFactor"] = monitor->scale_factor;
  return out;
}

// Any theme other than kDark maps to "light".
nlohmann::ordered_json theme_json(Theme theme) { return theme == Theme::kDark ? "dark" : "light"; }

}  // namespace orvane::shell
