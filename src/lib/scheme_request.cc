#include "lib/scheme_request.h"

#include <memory>
#include <utility>

#include "assets/asset_store.h"
#include "assets/serve_asset_request.h"
#include "common/log.h"
#include "lib/async_runtime.h"
#include "lib/embedded_file_cache.h"
#include "shell/app_handle.h"
#include "shell/embedded_resolver.h"

namespace orvane::lib {
namespace {

constexpr const char* LOG_TARGET = "orvane_lib::scheme";

// The resolver's bytes (nonces rewritten) but not its policy header: the
// handler sends its own policy. `assets` null: no embedded files.
assets::EmbeddedLookup embedded_lookup(const shell::EmbeddedAssets* assets, std::string csp) {
  return [assets, csp = std::move(csp)](std::string_view path) -> std::optional<std::vector<std::uint8_t>> {
    if (assets == nullptr) return std::nullopt;
    auto file = shell::resolve_embedded_file(*assets, path, csp);
    if (!file) return std::nullopt;
    return std::move(file->bytes);
  };
}

// The handler's cache of decoded embedded files, one per application, made
// by its first request. Null when the application has no embedded files.
std::shared_ptr<EmbeddedFileCache> file_cache(shell::AppHandle& app) {
  const auto& table = app.config().assets;
  if (!table) return nullptr;
  if (auto cache = app.try_state<EmbeddedFileCache>()) return cache;
  app.state().manage_shared(std::make_shared<EmbeddedFileCache>(table));
  return app.try_state<EmbeddedFileCache>();
}

}  // namespace

shell::HttpResponse serve_asset_request(shell::AppHandle& app, const shell::HttpRequest& request) {
  const auto store = app.try_state<assets::AssetStore>();
  return assets::serve_asset_request(store.get(), embedded_lookup(app.config().assets.get(), app.config().csp),
                                     request);
}

void respond_scheme_request(const shell::SchemeRequestContext& ctx, const shell::HttpRequest& request,
                            const shell::Responder& responder) {
  auto store = ctx.app.try_state<assets::AssetStore>();
  auto cache = file_cache(ctx.app);
  const std::string& csp = ctx.app.config().csp;

  // With the embedded files as the source, an answer whose files are all
  // decoded already is a copy: made here, at once.
  if (!store || !store->active_snapshot()) {
    std::optional<EmbeddedFileCache::View> held;
    if (cache) held.emplace(*cache, false);
    auto response = assets::serve_asset_path(std::nullopt, embedded_lookup(held ? &*held : nullptr, csp),
                                             assets::asset_request_path(request.url));
    if (!held || !held->missed()) return responder.respond(std::move(response));
  }

  // Decoding, and reading a pack's files, happen on the blocking pool; the
  // responder hands the answer to the UI thread.
  AsyncRuntime::shared().spawn_blocking(
      [store = std::move(store), cache = std::move(cache), csp, request, responder] {
        std::optional<EmbeddedFileCache::View> decoding;
        if (cache) decoding.emplace(*cache, true);
        responder.respond(
            assets::serve_asset_request(store.get(), embedded_lookup(decoding ? &*decoding : nullptr, csp), request));
        return true;
      },
      [](const Result<bool>& served) {
        // The job's responder, released unanswered, has sent the empty 500.
        if (!served) ORVANE_WARN(LOG_TARGET, "scheme request failed: {}", served.error());
      });
}

}  // namespace orvane::lib
