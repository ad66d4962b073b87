/*
 * Builds the asset_check command body, which logs the call, runs the given check on the blocking
 * pool against the registered store, and settles the page's promise from the worker that receives
 * the outcome.
 */
#include "lib/asset_check_command.h"

#include <memory>
#include <utility>

#include "assets/shell_version.h"
#include "common/log.h"

namespace orvane::lib {

AsyncBody<AssetCheckArgs> asset_check_body(AssetCheckFn check) {
  return [check = std::move(check)](AsyncCall call, AssetCheckArgs args) {
    const bool force = args.force.value_or(false);
    ORVANE_INFO(assets::LOG_TARGET, "asset_check command invoked (force={})", force);
    call.runtime->spawn_blocking(
        [check, app = call.app, force]() -> Result<assets::AssetStatus> {
          std::shared_ptr<assets::AssetStore> store = app.try_state<assets::AssetStore>();
          // A missing store is an ordinary error result, so it rejects unchanged rather than with
          // the task-failed prefix.
          if (!store) return Error{"state not registered: the asset store"};
          return check(*store, force);
        },
        [resolver = call.resolver](Result<Result<assets::AssetStatus>> ended) {
          if (!ended) return resolver.reject_text("asset check task failed: " + ended.error());
          settle(resolver, ended.value(), assets::asset_status_json);
        });
  };
}

}  // namespace orvane::lib
