// The native-update commands: the release check, the install with its
// progress events, and the download that this platform leaves to the updater.
#pragma once

#include <functional>
#include <memory>

#include "common/result.h"
#include "lib/command_runner.h"
#include "lib/page_args.h"
#include "native_update/native_update_status.h"
#include "shell/app_handle.h"
#include "updater/updater.h"

namespace orvane::lib {

// Obtains the updater component through the application handle.
using UpdaterSource = std::function<Result<std::shared_ptr<const updater::Updater>>(const shell::AppHandle& app)>;
// Sends one native-update-progress event; a failure is dropped.
using ProgressEmit = std::function<void(const shell::AppHandle& app, const native_update::NativeUpdateProgress&)>;

// The component from the registered updater plugin's settings, the program's
// own version, libcurl and the hand-over to the desktop, downloading into the
// application's data folder.
Result<std::shared_ptr<const updater::Updater>> updater_from_app(const shell::AppHandle& app);

// app.emit of the event to every listener.
void emit_native_update_progress_event(const shell::AppHandle& app,
                                       const native_update::NativeUpdateProgress& progress);

// "up_to_date" or "available"; the component's error text rejects unchanged.
AsyncBody<NoArgs> native_update_check_body(UpdaterSource source = updater_from_app);

// Check, first event (0, null, 0), one event per chunk, then the hand-over;
// "installing" when the component returns. No release rejects with
// "No native update is available.".
AsyncBody<NoArgs> native_update_install_body(UpdaterSource source = updater_from_app,
                                             ProgressEmit emit = emit_native_update_progress_event);

// Always the "unavailable" status; no network.
AsyncBody<NoArgs> native_update_download_body();

}  // namespace orvane::lib
