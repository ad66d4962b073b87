// A window record: everything the shell needs to create one window and its web view.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvane::shell {

struct Size {
  double width = 0;
  double height = 0;
};

struct Color {
  std::uint8_t r = 255, g = 255, b = 255, a = 255;
};

// Defaults are the shell's defaults for a record that does not name a setting.
struct WindowConfig {
  std::string label = "main";
  bool create = true;  // created by the shell when it starts
  std::string url = "index.html";
  std::string title = "Orvane";
  Size inner_size{800, 600};
  std::optional<Size> min_inner_size;
  std::optional<Size> max_inner_size;
  std::optional<double> x, y;
  bool center = false;
  std::optional<Color> background_color;

  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool shadow = true;
  bool drag_drop_enabled = true;
  bool autofill = true;
  bool link_preview = true;

  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool incognito = false;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  bool javascript_disabled = false;
};

}  // namespace orvane::shell
