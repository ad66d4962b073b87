// The two marker plugins. Each only makes its name known to the shell: it
// offers no command, injects no script and keeps no state that any code reads.
#pragma once

#include "shell/plugin.h"

namespace orvane::lib {

shell::Plugin native_installer_plugin();
shell::Plugin docshare_plugin();

}  // namespace orvane::lib
