// Tray icons that pages create. The backend shows each through the desktop's
// status notifier; freeing the resource removes the icon. UI thread only.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/image.h"
#include "shell/menu.h"
#include "shell/resource_table.h"

namespace orvane::shell {

// The backend's part of a shown tray icon; destroying it removes the icon.
class NativeTray {
 public:
  virtual ~NativeTray() = default;
};

class TrayIcon : public Resource {
 public:
  static constexpr std::string_view KIND = "tray icon";
  std::string_view kind_name() const override { return KIND; }

  std::string id;  // the page's name for the icon
  std::string owner;
  std::shared_ptr<Image> icon;
  std::shared_ptr<MenuItem> menu;
  std::optional<std::string> tooltip;
  std::optional<std::string> title;
  bool visible = true;
  // Kept and answered; the status notifier has no use for them.
  bool icon_as_template = false;
  bool menu_on_left_click = true;
  // Where the backend writes icon files: a private folder it makes inside
  // this one (the system's temporary folder when none is given).
  std::optional<std::filesystem::path> temp_dir;

  std::unique_ptr<NativeTray> native;
};

}  // namespace orvane::shell
