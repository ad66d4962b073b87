// The in-process backend's stand-in for a window and its page.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/shell/in_process_runtime.h"

namespace orvane::testing {

struct InProcessRuntime::FakePage : shell::NativeWindow {
  std::string url;
  std::string title;
  std::map<long long, std::function<void(nlohmann::json)>> callbacks;
  long long next_callback = 1;
  std::vector<std::string> scripts;
  // Pages loaded again after a web process loss.
  std::vector<std::string> loads;
  // The menus the shell last handed over.
  std::shared_ptr<shell::MenuItem> menu_bar;
  std::shared_ptr<shell::MenuItem> popup;
  std::optional<shell::MenuPoint> popup_at;
};

}  // namespace orvane::testing
