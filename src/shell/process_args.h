// This process's command-line arguments, program path first, as the kernel
// recorded them; for code that did not receive argv (restart, automation).
#pragma once

#include <string>
#include <vector>

namespace orvane::shell {

std::vector<std::string> own_arguments();

}  // namespace orvane::shell
