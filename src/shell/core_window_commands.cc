// "core:window": what a window really is, read from the window system at
// each call, and the changes asked of it. Every command acts on the window
// named by the optional argument `label`, else on the caller's own.
#include "shell/core_window_commands.h"

#include <limits>

#include "shell/core_call.h"
#include "shell/runtime.h"
#include "shell/window_records.h"

namespace orvane::shell {

namespace {

using nlohmann::ordered_json;

// The target window's state through the window system, given to `answer`.
template <typename Answer>
CoreAnswer on_state(CoreCall& c, Answer answer) {
  // Reads the state fresh from the window system on every call, so the answer never comes from a
  // cached copy.
  auto target = window_target(c);
  if (!target) return Error{target.error()};
  auto state = target->system->window_state(*target->window);
  if (!state) return Error{state.error()};
  return ordered_json(answer(*state));
}

// A change of the target window through the window system; answers null.
template <typename Change>
CoreAnswer change(CoreCall& c, Change apply) {
  // `apply` gets both the system and the window. Its failure becomes the command's error, and
  // success answers null.
  auto target = window_target(c);
  if (!target) return Error{target.error()};
  if (Status done = apply(*target->system, *target->window); !done) return Error{done.error()};
  return ordered_json(nullptr);
}

// Logical pixels within the window system's integers; `positive` also
// refuses zero and below.
Result<double> coordinate(CoreCall& c, std::string_view key, bool positive) {
  // Bounds to the range of int, so a value such as 3e9, above 2147483647, is refused before the
  // window system sees it.
  auto value = c.args.number_in(key, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  if (!value) return value;
  // Zero and negatives are refused, but a fraction such as 0.5 passes this check.
  if (positive && *value <= 0) return c.args.invalid(key, "expected a number above 0");
  return value;
}

// Each use defines a handler that answers one expression over the target window's state.
#define STATE_QUERY(name, expr)                                    \
  CoreAnswer name(CoreCall& c) {                                   \
    return on_state(c, [](const WindowState& s) { return expr; }); \
  }

STATE_QUERY(scale_factor, s.scale_factor)
STATE_QUERY(inner_position, position_json(s.inner.position))
STATE_QUERY(outer_position, position_json(s.outer.position))
STATE_QUERY(inner_size, size_json(s.inner.size))
STATE_QUERY(outer_size, size_json(s.outer.size))
STATE_QUERY(is_fullscreen, s.fullscreen)
STATE_QUERY(is_minimized, s.minimized)
STATE_QUERY(is_maximized, s.maximized)
STATE_QUERY(is_focused, s.focused)
STATE_QUERY(is_decorated, s.decorated)
STATE_QUERY(is_resizable, s.resizable)
STATE_QUERY(is_closable, s.closable)
STATE_QUERY(is_visible, s.visible)
STATE_QUERY(is_enabled, s.enabled)
STATE_QUERY(title, s.title)
STATE_QUERY(is_always_on_top, s.always_on_top)
STATE_QUERY(is_always_on_bottom, s.always_on_bottom)
#undef STATE_QUERY

// The window system offers no per-window switch for these; the window keeps
// what its record says.
CoreAnswer is_maximizable(CoreCall& c) {
  // Answers from the window's own config, so a later change to the real window would not show
  // here.
  auto window = target_window(c);
  if (!window) return Error{window.error()};
  return ordered_json((*window)->config().maximizable);
}

CoreAnswer is_minimizable(CoreCall& c) {
  auto window = target_window(c);
  if (!window) return Error{window.error()};
  return ordered_json((*window)->config().minimizable);
}

// X11 cannot keep other programs from capturing a window.
CoreAnswer is_content_protected(CoreCall& c) {
  // The target is still resolved, so an unknown label answers an error rather than false.
  auto window = target_window(c);
  if (!window) return Error{window.error()};
  return ordered_json(false);
}

// Windows that are not open are left out. The labels follow the order the runtime lists its
// windows in.
CoreAnswer get_all_windows(CoreCall& c) {
  ordered_json labels = ordered_json::array();
  for (const auto& window : c.runtime.windows()) {
    if (window->is_open()) labels.push_back(window->label());
  }
  return labels;
}

CoreAnswer current_monitor(CoreCall& c) {
  auto target = window_target(c);
  if (!target) return Error{target.error()};
  auto monitor = target->system->current_monitor(*target->window);
  if (!monitor) return Error{monitor.error()};
  return monitor_json(*monitor);
}

// Needs no target window, so any `label` argument is not read.
CoreAnswer primary_monitor(CoreCall& c) {
  auto system = window_system_of(c.runtime);
  if (!system) return Error{system.error()};
  return monitor_json((*system)->primary_monitor());
}

CoreAnswer available_monitors(CoreCall& c) {
  auto system = window_system_of(c.runtime);
  if (!system) return Error{system.error()};
  ordered_json list = ordered_json::array();
  for (const auto& monitor : (*system)->monitors()) list.push_back(monitor_json(monitor));
  return list;
}

// Both coordinates are checked against the int range before the window system is asked for the
// monitor at that point.
CoreAnswer monitor_from_point(CoreCall& c) {
  auto x = coordinate(c, "x", false);
  if (!x) return Error{x.error()};
  auto y = coordinate(c, "y", false);
  if (!y) return Error{y.error()};
  auto system = window_system_of(c.runtime);
  if (!system) return Error{system.error()};
  return monitor_json((*system)->monitor_at(*x, *y));
}

CoreAnswer cursor_position(CoreCall& c) {
  auto system = window_system_of(c.runtime);
  if (!system) return Error{system.error()};
  auto position = (*system)->cursor_position();
  if (!position) return Error{position.error()};
  return position_json(*position);
}

// Passes the window by raw pointer; the shared pointer in `target` keeps it alive for the call.
CoreAnswer theme(CoreCall& c) {
  auto target = window_target(c);
  if (!target) return Error{target.error()};
  return theme_json(target->system->theme(target->window.get()));
}

CoreAnswer toggle_maximize(CoreCall& c) {
  return change(c, [](WindowSystem& s, Window& w) { return s.toggle_maximize(w); });
}
CoreAnswer minimize(CoreCall& c) {
  return change(c, [](WindowSystem& s, Window& w) { return s.minimize(w); });
}
CoreAnswer maximize(CoreCall& c) {
  return change(c, [](WindowSystem& s, Window& w) { return s.maximize(w); });
}
CoreAnswer set_focus(CoreCall& c) {
  return change(c, [](WindowSystem& s, Window& w) { return s.focus(w); });
}

// Closing the last window ends the application, as the user closing it would.
CoreAnswer close(CoreCall& c) {
  // Closes through the window itself rather than the window system, the same path a user's close
  // takes.
  auto window = target_window(c);
  if (!window) return Error{window.error()};
  if (Status closed = (*window)->close(); !closed) return Error{closed.error()};
  return ordered_json(nullptr);
}

CoreAnswer set_title(CoreCall& c) {
  // The title is read before the target, so a missing title is reported even when the label is
  // also wrong.
  auto text = c.args.text("title");
  if (!text) return Error{text.error()};
  auto window = target_window(c);
  if (!window) return Error{window.error()};
  if (Status done = (*window)->set_title(*text); !done) return Error{done.error()};
  return ordered_json(nullptr);
}

CoreAnswer set_fullscreen(CoreCall& c) {
  auto on = c.args.flag("fullscreen");
  if (!on) return Error{on.error()};
  return change(c, [on = *on](WindowSystem& s, Window& w) { return s.set_fullscreen(w, on); });
}

// Logical pixels, as the window's record gives its sizes.
CoreAnswer set_size(CoreCall& c) {
  // Both sizes must be above zero and within int, e.g. width 800 and height 0 is refused on
  // "height".
  auto width = coordinate(c, "width", true);
  if (!width) return Error{width.error()};
  auto height = coordinate(c, "height", true);
  if (!height) return Error{height.error()};
  return change(c, [w = *width, h = *height](WindowSystem& s, Window& win) { return s.set_inner_size(win, w, h); });
}

CoreAnswer set_position(CoreCall& c) {
  auto x = coordinate(c, "x", false);
  if (!x) return Error{x.error()};
  auto y = coordinate(c, "y", false);
  if (!y) return Error{y.error()};
  return change(c, [x = *x, y = *y](WindowSystem& s, Window& w) { return s.set_position(w, x, y); });
}

// Maps command names to handlers, and several names may share one. "close" and "destroy" both run
// close, and "internal_toggle_maximize" runs toggle_maximize.
const CoreCommandTable WINDOW_COMMANDS = {
    {"get_all_windows", get_all_windows},
    {"scale_factor", scale_factor},
    {"inner_position", inner_position},
    {"outer_position", outer_position},
    {"inner_size", inner_size},
    {"outer_size", outer_size},
    {"is_fullscreen", is_fullscreen},
    {"is_minimized", is_minimized},
    {"is_maximized", is_maximized},
    {"is_focused", is_focused},
    {"is_decorated", is_decorated},
    {"is_resizable", is_resizable},
    {"is_maximizable", is_maximizable},
    {"is_minimizable", is_minimizable},
    {"is_closable", is_closable},
    {"is_visible", is_visible},
    {"is_enabled", is_enabled},
    {"title", title},
    {"current_monitor", current_monitor},
    {"primary_monitor", primary_monitor},
    {"monitor_from_point", monitor_from_point},
    {"available_monitors", available_monitors},
    {"cursor_position", cursor_position},
    {"theme", theme},
    {"is_always_on_top", is_always_on_top},
    {"is_always_on_bottom", is_always_on_bottom},
    {"is_content_protected", is_content_protected},
    {"internal_toggle_maximize", toggle_maximize},
    {"close", close},
    {"destroy", close},
    {"minimize", minimize},
    {"maximize", maximize},
    {"set_title", set_title},
    {"set_size", set_size},
    {"set_position", set_position},
    {"set_fullscreen", set_fullscreen},
    {"set_focus", set_focus},
};

}  // namespace

// Unknown names make run_core_command return false, which the caller answers as not found.
bool handle_window_command(Runtime& runtime, const std::string& command, Invoke& call) {
  return run_core_command(WINDOW_COMMANDS, runtime, command, call);
}

}  // namespace orvane::shell
