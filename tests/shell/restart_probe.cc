// Test program for restart: appends "<pid> <args...>" to the log file named
// by its first argument; the first instance then restarts, the second exits.
#include <unistd.h>

#include <fstream>
#include <iterator>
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
  std::ifstream in(argv[1]);
  auto lines = std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n');
  if (lines >= 2) return 0;
  orvane::shell::AppHandle(std::make_shared<orvane::shell::AppShared>()).restart();
}
