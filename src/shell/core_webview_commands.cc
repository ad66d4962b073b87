// "core:webview": the web views of the open windows, where each lies in its
// window, its developer tools and its zoom. Each window holds one web view
// with the window's label; commands act on the one named by the optional
// argument `label`, else on the caller's.
#include <cmath>

#include "shell/core_call.h"
#include "shell/core_window_commands.h"
#include "shell/runtime.h"
#include "shell/window_records.h"

namespace orvane::shell {

namespace {

using nlohmann::ordered_json;

template <typename Answer>
CoreAnswer on_webview(CoreCall& c, Answer answer) {
  auto target = window_target(c);
  if (!target) return Error{target.error()};
  return answer(*target->system, target->window->webview());
}

CoreAnswer get_all_webviews(CoreCall& c) {
  ordered_json list = ordered_json::array();
  for (const auto& window : c.runtime.windows()) {
    if (window->is_open()) list.push_back({{"label", window->webview().label()}, {"windowLabel", window->label()}});
  }
  return list;
}

CoreAnswer webview_position(CoreCall& c) {
  return on_webview(c, [](WindowSystem& s, WebView& view) -> CoreAnswer {
    auto bounds = s.webview_bounds(view);
    if (!bounds) return Error{bounds.error()};
    return position_json(bounds->position);
  });
}

CoreAnswer webview_size(CoreCall& c) {
  return on_webview(c, [](WindowSystem& s, WebView& view) -> CoreAnswer {
    auto bounds = s.webview_bounds(view);
    if (!bounds) return Error{bounds.error()};
    return size_json(bounds->size);
  });
}

// Answers once the inspector is as this toggle and those before it want it.
void toggle_devtools(Runtime& runtime, Invoke& call) {
  CoreCall c{runtime, call, CoreArgs("internal_toggle_devtools", call.payload)};
  auto target = window_target(c);
  if (!target) {
    call.resolver.reject_text(target.error());
    return;
  }
  target->system->toggle_devtools(target->window->webview(), [resolver = call.resolver](Status done) {
    if (done) {
      resolver.resolve(nlohmann::json(nullptr));
    } else {
      resolver.reject_text(done.error());
    }
  });
}

// `value`: the zoom factor, 1 for the page's own size.
CoreAnswer set_webview_zoom(CoreCall& c) {
  auto value = c.args.number("value");
  if (!value) return Error{value.error()};
  if (!std::isfinite(*value) || *value <= 0) return c.args.invalid("value", "expected a number above 0");
  return on_webview(c, [factor = *value](WindowSystem& s, WebView& view) -> CoreAnswer {
    if (Status done = s.set_zoom(view, factor); !done) return Error{done.error()};
    return ordered_json(nullptr);
  });
}

const CoreCommandTable WEBVIEW_COMMANDS = {
    {"get_all_webviews", get_all_webviews},
    {"webview_position", webview_position},
    {"webview_size", webview_size},
    {"set_webview_zoom", set_webview_zoom},
};

}  // namespace

bool handle_webview_command(Runtime& runtime, const std::string& command, Invoke& call) {
  if (command == "internal_toggle_devtools") {
    toggle_devtools(runtime, call);
    return true;
  }
  return run_core_command(WEBVIEW_COMMANDS, runtime, command, call);
}

}  // namespace orvane::shell
