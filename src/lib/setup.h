// The set-up step, run once by the shell on the UI thread when its event loop
// is ready: opens and registers the asset store, makes sure the documents
// folder exists, then creates the main window. The store is registered before
// the window exists, so the window's first page is already served through it.
#pragma once

#include "common/result.h"
#include "shell/app_handle.h"

namespace orvane::lib {

Status setup_app(shell::AppHandle& app);

}  // namespace orvane::lib
