// A window as X shows it to other programs: xwininfo and xprop run against
// the display of the test, so what they print is what any other client sees.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "e2e/process.h"

namespace orvane::testing {

struct XGeometry {
  int x = 0;  // the client area's top left corner on the screen
  int y = 0;
  int width = 0;
  int height = 0;
  bool viewable = false;
};

class XWindow {
 public:
  // The top-level window whose name is `title`; none when no such window is on the display.
  static std::optional<XWindow> find(const e2e::Environment& env, const std::string& title);

  const std::string& id() const { return id_; }
  std::optional<XGeometry> geometry() const;
  // The window's name as the window manager reads it (_NET_WM_NAME).
  std::string name() const;
  // The window manager's _NET_WM_STATE atoms, e.g. "_NET_WM_STATE_MAXIMIZED_VERT".
  std::vector<std::string> states() const;
  bool has_state(const std::string& atom) const;
  // _NET_FRAME_EXTENTS: left, right, top, bottom; empty before the frame exists.
  std::vector<int> frame_extents() const;
  // Whether the window manager's active window is this one.
  bool active() const;

 private:
  XWindow(e2e::Environment env, std::string id) : env_(std::move(env)), id_(std::move(id)) {}
  std::string xprop(const std::string& property) const;

  e2e::Environment env_;
  std::string id_;
};

// Runs an X client to its end on the display of `env`; its standard output,
// empty when it failed.
std::string run_x_tool(const e2e::Environment& env, const std::vector<std::string>& argv);

// The root window's size: the screen.
std::optional<XGeometry> screen_geometry(const e2e::Environment& env);

}  // namespace orvane::testing
