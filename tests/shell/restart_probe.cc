// Test program for restart: appends "<pid> <args...>" to the log file named
// by its first argument; the first instance then restarts, the second exits.
// The second knows itself by the environment it inherits, not by the log,
// which the test may have removed by then.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "shell/app_handle.h"
#include "shell/app_shared.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string line = std::to_string(::getpid());
  for (int i = 1; i < argc; ++i) line += std::string(" ") + argv[i];
  {
    std::ofstream log(argv[1], std::ios::app);
    log << line << "\n";
  }
  if (std::getenv("ORVANE_RESTART_PROBE_AGAIN")) return 0;
  ::setenv("ORVANE_RESTART_PROBE_AGAIN", "1", 1);
  orvane::shell::AppHandle(std::make_shared<orvane::shell::AppShared>()).restart();
}
