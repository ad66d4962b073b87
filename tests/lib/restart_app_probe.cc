// Test program for restart_app: appends "<pid> <args...>" to the log file
// named by its first argument, then dispatches restart_app as the page would.
// Anything that follows the dispatch (an answer, a return) is logged too; the
// second instance, which knows itself by the environment it inherits, exits
// at once.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "lib/dispatch.h"
#include "shell/app_shared.h"

namespace {

void append(const char* path, const std::string& line) {
  std::ofstream log(path, std::ios::app);
  log << line << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string line = std::to_string(::getpid());
  for (int i = 1; i < argc; ++i) line += std::string(" ") + argv[i];
  append(argv[1], line);
  if (std::getenv("ORVANE_RESTART_PROBE_AGAIN")) return 0;
  ::setenv("ORVANE_RESTART_PROBE_AGAIN", "1", 1);

  const char* log = argv[1];
  orvane::shell::AppHandle app(std::make_shared<orvane::shell::AppShared>());
  orvane::shell::Resolver resolver([log](bool ok, const std::string& json) {
    append(log, std::string("settled ") + (ok ? "ok " : "error ") + json);
  });
  orvane::shell::Invoke call{"restart_app", nlohmann::json::object(), "main", nullptr, app, resolver};
  const bool handled = orvane::lib::dispatch_command(call);
  append(log, std::string("returned ") + (handled ? "handled" : "unhandled"));
  return 3;
}
