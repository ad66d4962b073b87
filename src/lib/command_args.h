// Reading a command's page arguments from the call's payload, one key at a
// time, with the strict reader's rules and rejection texts (see
// shell/core_args.h), shared with the shell's own command groups.
#pragma once

#include "shell/core_args.h"

namespace orvane::lib {

using CommandArgs = shell::CoreArgs;

}  // namespace orvane::lib
