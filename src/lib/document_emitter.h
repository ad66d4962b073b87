// The document commands' progress events sent through the shell.
#pragma once

#include "documents/document_progress.h"
#include "shell/app_handle.h"

namespace orvane::lib {

// Emits to every listener through `app`; callable from any thread.
documents::ProgressEmitter document_emitter(const shell::AppHandle& app);

}  // namespace orvane::lib
