// One menu change against the size of what does not change: set_text on one
// item of a window menu of N top-level items, and with R other live
// resources. Through the bridge on the in-process backend, so the figures are
// the shell's own cost (reading, the resource lookup, the menu tree, the
// backend's hook); both should stay flat as N and R grow.
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "shell/test_context.h"
#include "support/shell/in_process_runtime.h"

namespace {

using nlohmann::json;
using orvane::testing::InProcessApp;

orvane::shell::AppContext menu_context() {
  orvane::shell::AppContext context = orvane::testing::test_context();
  for (const char* command : {"new", "append", "set_as_window_menu", "set_text"}) {
    context.access_control.allowed.push_back({"core:menu", command, {"main"}});
  }
  return context;
}

json ok(InProcessApp& app, const std::string& command, const json& args) {
  auto reply = app.runtime().invoke("main", command, args).get();
  if (!reply.ok) throw std::runtime_error(command + ": " + reply.value.dump());
  return reply.value;
}

// Args: top-level items of the window menu, other live resources.
void BM_SetTextOfOneItem(benchmark::State& state) {
  InProcessApp app(orvane::testing::builder_with_scheme(), menu_context());
  const auto items = state.range(0);
  const auto others = state.range(1);
  json rids = json::array();
  for (std::int64_t i = 0; i < items; ++i) {
    rids.push_back(ok(app, "core:menu|new", {{"kind", "Submenu"}, {"text", "Menu " + std::to_string(i)}})["rid"]);
  }
  json menu = ok(app, "core:menu|new", {{"kind", "Menu"}, {"items", rids}});
  ok(app, "core:menu|set_as_window_menu", {{"rid", menu["rid"]}});
  for (std::int64_t i = 0; i < others; ++i) ok(app, "core:menu|new", {{"kind", "MenuItem"}});
  const json target = rids[static_cast<std::size_t>(items / 2)];
  std::int64_t n = 0;
  for (auto _ : state) ok(app, "core:menu|set_text", {{"rid", target}, {"text", "Renamed " + std::to_string(++n)}});
}

BENCHMARK(BM_SetTextOfOneItem)
    ->Args({10, 0})
    ->Args({3000, 0})
    ->Args({10000, 0})
    ->Args({10, 100000})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
