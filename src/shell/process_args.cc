/*
 * Reads this process's own argument list from /proc/self/cmdline and looks in it for the
 * automation flag.
 */
#include "shell/process_args.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace orvane::shell {

std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::string current;
  for (char c : raw) {
    // Each NUL ends one argument, so empty arguments keep their place; a file that cannot be read
    // yields an empty list.
    if (c == '\0') {
      args.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) args.push_back(std::move(current));
  return args;
}

bool automation_requested(bool automation_allowed, const std::vector<std::string>& args) {
  if (!automation_allowed || args.size() < 2) return false;
  // The program path never counts.
  return std::find(args.begin() + 1, args.end(), "--automation") != args.end();
}

}  // namespace orvane::shell
