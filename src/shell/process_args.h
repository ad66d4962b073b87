// This process's command-line arguments, program path first, as the kernel
// recorded them; for code that did not receive argv (restart, automation).
#pragma once

#include <string>
#include <vector>

namespace orvane::shell {

std::vector<std::string> own_arguments();

// Whether WebDriver automation is to be enabled: only when the context allows
// it (test builds) and the process was started with "--automation" (what a
// WebDriver session passes) after its program path.
bool automation_requested(bool automation_allowed, const std::vector<std::string>& args);

}  // namespace orvane::shell
