#include "lib/dispatch.h"

namespace orvane::lib {

bool dispatch_command(shell::Invoke&) {
  // No command is served yet; the shell answers "Command {} not found".
  return false;
}

}  // namespace orvane::lib
