/*
 * Holds the command table and the dispatcher that walks it. Each row pairs a command name with a
 * mode and a CallRunner. dispatch_from takes the first row whose name matches and runs a
 * synchronous row at once on the calling thread. An asynchronous call is moved into a task on the
 * runtime, where a runner that throws still rejects the call. The table is built once, on first
 * use, as a function-local static.
 */
#include "lib/dispatch.h"

#include <memory>
#include <string>
#include <utility>

#include "assets/asset_check.h"
#include "assets/asset_commands.h"
#include "assets/asset_status.h"
#include "assets/asset_store.h"
#include "lib/asset_check_command.h"
#include "lib/document_commands.h"
#include "lib/native_update_commands.h"
#include "lib/page_args.h"
#include "lib/print_document_command.h"
#include "lib/shell_commands.h"

namespace orvane::lib {

namespace {

using assets::AssetStatus;
using assets::AssetStore;

// A synchronous asset command: takes the registered store (`state`).
template <typename Body>
CallRunner store_runner(Body body) {
  // The store is looked up at each call, not when the table is built, so a store registered after
  // startup is still found; without one the call is rejected.
  return [body](shell::Invoke& call, AsyncRuntime&) {
    std::shared_ptr<AssetStore> store = call.app.try_state<AssetStore>();
    if (!store) {
      return call.resolver.reject_text("state not registered for field `state` on command `" + call.command + "`");
    }
    settle(call.resolver, Result<AssetStatus>(body(*store)), assets::asset_status_json);
  };
}

void restart_app_runner(shell::Invoke& call, AsyncRuntime&) { restart_app(call.app); }

void desktop_shortcut_status_runner(shell::Invoke& call, AsyncRuntime&) {
  settle(call.resolver, Result<DesktopShortcutStatus>(desktop_shortcut_status(call.app)), desktop_shortcut_status_json);
}

void desktop_shortcut_install_runner(shell::Invoke& call, AsyncRuntime&) {
  settle(call.resolver, desktop_shortcut_install(call.app), desktop_shortcut_status_json);
}

}  // namespace

std::string window_unavailable_text(const std::string& command) {
  return "could not take field `window` of command `" + command +
         "`: the calling web view is not the only web view of its window";
}

const std::vector<CommandRow>& command_table() {
  using enum CommandMode;
  // Built once on first use; row order matters only when two rows share a name, since dispatch
  // takes the first match.
  static const std::vector<CommandRow> rows{
      {"asset_check", kAsync,
       async_runner<AssetCheckArgs>(read_asset_check_args, asset_check_body(assets::run_asset_check))},
      {"asset_status", kSync, store_runner([](AssetStore& store) { return assets::asset_status(store); })},
      {"asset_apply", kSync, store_runner([](AssetStore& store) { return assets::asset_apply(store); })},
      {"asset_ready", kSync, store_runner([](AssetStore& store) { return assets::asset_ready(store); })},
      {"restart_app", kSync, restart_app_runner},
      {"save_document", kAsync,
       async_runner<SaveDocumentArgs>(read_save_document_args, save_document_body(save_document_task))},
      {"download_document", kAsync,
       async_runner<DownloadDocumentArgs>(read_download_document_args, download_document_body(download_document_task))},
      {"print_document", kAsync,
       async_runner<PrintDocumentArgs>(read_print_document_args, print_document_body(), /*takes_window=*/true)},
      {"native_update_check", kAsync, async_runner<NoArgs>(read_no_args, native_update_check_body())},
      {"native_update_install", kAsync, async_runner<NoArgs>(read_no_args, native_update_install_body())},
      {"native_update_download", kAsync, async_runner<NoArgs>(read_no_args, native_update_download_body())},
      {"desktop_shortcut_status", kSync, desktop_shortcut_status_runner},
      {"desktop_shortcut_install", kSync, desktop_shortcut_install_runner},
  };
  return rows;
}

bool dispatch_command_on(shell::Invoke& call, AsyncRuntime& runtime) {
  return dispatch_from(command_table(), call, runtime);
}

bool dispatch_from(const std::vector<CommandRow>& table, shell::Invoke& call, AsyncRuntime& runtime) {
  for (const CommandRow& row : table) {
    // Names are compared exactly, and the first matching row decides even when it is not built.
    if (row.name != call.command) continue;
    // An unbuilt row returns false without touching the call, so the shell can answer it itself.
    if (!row.run) return false;
    if (row.mode == CommandMode::kSync) {
      row.run(call, runtime);
    } else {
      // The call is moved into the task, so the caller's Invoke must not be used afterwards; the
      // runtime is captured by reference and must outlive the task.
      runtime.spawn([run = row.run, call = std::move(call), &runtime]() mutable {
        // As on the UI thread, a body that throws rejects its call instead
        // of leaving the page's promise pending.
        try {
          run(call, runtime);
        } catch (...) {
          call.resolver.reject_text(describe_abnormal_end(std::current_exception()));
        }
      });
    }
    return true;
  }
  return false;
}

// The shared runtime is created here on the first dispatch if nothing has used it before.
bool dispatch_command(shell::Invoke& call) { return dispatch_command_on(call, AsyncRuntime::shared()); }

}  // namespace orvane::lib
