// One menu change against the size of what does not change: set_text on one
// item of a window menu of N top-level items, and with R other live
// resources, timed by the wall clock from the call to its answer. Through
// the bridge on the in-process backend, so the figures are the shell's own
// cost (reading, the resource lookup, the menu tree, the backend's hook).
// Prints the median time with 10,000 items and with 100,000 other
// resources over that with 10 items; the goal is that both stay close to 1.
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "ratio_printer.h"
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

// The command's answer; a refusal is thrown as its text.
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
  try {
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
  } catch (const std::exception& refused) {
    orvane::bench::skip_with_error(state, refused.what());
  }
}

BENCHMARK(BM_SetTextOfOneItem)
    ->Args({10, 0})
    ->Args({3000, 0})
    ->Args({10000, 0})
    ->Args({10, 100000})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const auto times = orvane::bench::run_for_median_times(argc, argv);
  if (!times) return 1;
  bool printed = orvane::bench::print_ratio(*times, "BM_SetTextOfOneItem/10000/0", "BM_SetTextOfOneItem/10/0",
                                            "set_text with 10000 items / with 10 items (goal: close to 1)");
  printed = orvane::bench::print_ratio(*times, "BM_SetTextOfOneItem/10/100000", "BM_SetTextOfOneItem/10/0",
                                       "set_text beside 100000 resources / beside none (goal: close to 1)") &&
            printed;
  return printed ? 0 : 1;
}
