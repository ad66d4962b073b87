// The application's commands read their page arguments with the shell's
// strict argument reader (shell/core_args.h), so both speak the same texts.
#pragma once

#include "shell/core_args.h"

namespace orvane::lib {

using CommandArgs = shell::CoreArgs;

}  // namespace orvane::lib
