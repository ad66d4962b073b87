// The `orvane` scheme as a page sees it: fetch() of the largest embedded
// script through the program's real window (the test build, driven by
// WebKitWebDriver) against a bare WebKitGTK window (bench_bare_window) whose
// own scheme handler reads the same file from disk; then a load of the
// application page in both. The page times itself (performance.now(), the
// load event); the two windows take turns, pair by pair, and the medians and
// their ratio are printed. Goals: fetch at most 1.10 times the bare window;
// the page load no slower than before (compare runs of two builds with
// --program). Runs on its own Xvfb. Run by hand:
//   build/bench/bench_window_fetch [--benchmark_repetitions=<pairs>] [--fetches=N] [--program=<path>]
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "ratio_printer.h"

namespace {

namespace fs = std::filesystem;
using namespace orvane;

constexpr const char* kOrigin = "orvane://localhost";
// A page without scripts of its own, so that nothing else runs while the
// fetches are timed.
constexpr const char* kQuietPage = "/robots.txt";
constexpr const char* kAppPage = "/index.html";

// Milliseconds per fetch of `count` fetches in a row, each read to its end.
constexpr const char* kFetchBatch = R"(
  const [url, count] = arguments;
  const start = performance.now();
  for (let i = 0; i < count; ++i) {
    const response = await fetch(url, {cache: 'no-store'});
    if (!response.ok) throw new Error('status ' + response.status);
    await response.arrayBuffer();
  }
  return (performance.now() - start) / count;
)";

// Milliseconds from the start of the navigation to the end of the load event.
constexpr const char* kLoadTime = R"(
  for (;;) {
    const entry = performance.getEntriesByType('navigation')[0];
    if (entry && entry.loadEventEnd > 0) return entry.loadEventEnd;
    await new Promise((resolve) => setTimeout(resolve, 1));
  }
)";

struct Window {
  const char* name;
  e2e::TestProfile profile;
  std::optional<e2e::AppUnderTest> app;
};

// The largest ".js" file of the embedded front end, as a path under "/".
std::optional<std::pair<std::string, std::uintmax_t>> largest_script() {
  std::optional<std::pair<std::string, std::uintmax_t>> largest;
  const fs::path root = e2e::web_dist_folder();
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(root, error)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".js") continue;
    if (!largest || entry.file_size() > largest->second)
      largest.emplace("/" + fs::relative(entry.path(), root).generic_string(), entry.file_size());
  }
  return largest;
}

Result<double> number(const Result<e2e::Json>& value) {
  if (!value) return make_error(value.error());
  if (!value->is_number()) return make_error("the page answered " + value->dump());
  return value->get<double>();
}

Result<double> fetch_batch(Window& window, const std::string& url, int count) {
  return number(window.app->session().await_script(kFetchBatch, e2e::Json::array({url, count})));
}

Result<double> page_load(Window& window, const std::string& url) {
  if (auto loaded = window.app->session().navigate(url); !loaded) return make_error(loaded.error());
  return number(window.app->session().await_script(kLoadTime));
}

void print_pair(const char* what, const std::vector<double>& program, const std::vector<double>& bare,
                const char* goal) {
  const double p = bench::median(program);
  const double b = bench::median(bare);
  std::printf("%s, medians of %zu interleaved pairs:\n", what, program.size());
  std::printf("  program window %8.3f ms\n  bare window    %8.3f ms\n  program / bare %8.2f  (%s)\n", p, b, p / b,
              goal);
}

}  // namespace

int main(int argc, char** argv) {
  long long pairs = 21;
  long long fetches = 50;
  std::string program = e2e::test_program().string();
  if (!bench::take_flags(argc, argv, {{bench::REPETITIONS_FLAG, &pairs, 1, 10000}, {"--fetches", &fetches, 1, 100000}},
                         {{"--program", &program}}) ||
      !bench::nothing_left(argc, argv, "[--benchmark_repetitions=<pairs>] [--fetches=N] [--program=<path>]"))
    return 1;
  const auto script = largest_script();
  for (const fs::path& needed : {fs::path(program), fs::path(BARE_WINDOW), e2e::web_dist_folder()}) {
    if (!fs::exists(needed)) {
      std::fprintf(stderr, "%s is missing: build the program, bench_bare_window and the front end\n", needed.c_str());
      return 2;
    }
  }
  if (!script) {
    std::fprintf(stderr, "the front end in %s has no script\n", e2e::web_dist_folder().c_str());
    return 2;
  }

  std::unique_ptr<::testing::Environment> display(e2e::make_display_environment());
  display->SetUp();
  if (e2e::display_name().empty()) {
    std::fprintf(stderr, "no display\n");
    return 2;
  }

  Window windows[2] = {{"program window", {}, {}}, {"bare window", {}, {}}};
  auto start = [](Window& window, const fs::path& binary, std::vector<std::string> args) {
    auto started = e2e::AppUnderTest::start(window.profile, binary, std::move(args));
    if (!started) {
      std::fprintf(stderr, "%s: %s\n", window.name, started.error().c_str());
      return false;
    }
    window.app.emplace(std::move(started.value()));
    return window.app->session().set_script_timeout(std::chrono::minutes(2)).ok();
  };
  if (!start(windows[0], program, {"--automation"}) ||
      !start(windows[1], BARE_WINDOW, {"--automation", "--root=" + e2e::web_dist_folder().string()}))
    return 1;

  // Runs `measure` on both windows `pairs` times, alternating which goes
  // first, after one round of each that is not counted.
  auto interleaved = [&](const char* what,
                         auto measure) -> std::optional<std::pair<std::vector<double>, std::vector<double>>> {
    std::vector<double> times[2];
    for (int round = -1; round < pairs; ++round) {
      for (int turn = 0; turn < 2; ++turn) {
        const int which = (round + turn) % 2 == 0 ? 0 : 1;
        Result<double> took = measure(windows[which]);
        if (!took) {
          std::fprintf(stderr, "%s in the %s: %s\n", what, windows[which].name, took.error().c_str());
          return std::nullopt;
        }
        if (round >= 0) times[which].push_back(*took);
      }
    }
    return std::pair{times[0], times[1]};
  };

  const std::string script_url = std::string(kOrigin) + script->first;
  for (Window& window : windows) {
    if (auto opened = window.app->session().navigate(std::string(kOrigin) + kQuietPage); !opened) {
      std::fprintf(stderr, "%s: %s\n", window.name, opened.error().c_str());
      return 1;
    }
  }
  auto fetched =
      interleaved("fetch", [&](Window& window) { return fetch_batch(window, script_url, static_cast<int>(fetches)); });
  if (!fetched) return 1;
  auto loaded =
      interleaved("page load", [&](Window& window) { return page_load(window, std::string(kOrigin) + kAppPage); });
  if (!loaded) return 1;

  const std::string fetch_what = "fetch() of " + script->first + " (" + std::to_string(script->second) +
                                 " bytes), per fetch of " + std::to_string(fetches) + " in a row";
  print_pair(fetch_what.c_str(), fetched->first, fetched->second, "goal: at most 1.10");
  const std::string load_what = std::string("load of ") + kAppPage + " to the end of its load event";
  print_pair(load_what.c_str(), loaded->first, loaded->second, "goal: no higher than before");

  for (Window& window : windows) window.app.reset();
  display->TearDown();
  return 0;
}
