#include "lib/scheme_request.h"

#include <utility>

#include "assets/asset_store.h"
#include "assets/serve_asset_request.h"
#include "shell/app_handle.h"
#include "shell/embedded_resolver.h"

namespace orvane::lib {

shell::HttpResponse serve_asset_request(shell::AppHandle& app, const shell::HttpRequest& request) {
  const auto store = app.try_state<assets::AssetStore>();
  const auto& table = app.config().assets;
  const std::string& csp = app.config().csp;
  assets::EmbeddedLookup embedded = [&table, &csp](std::string_view path) -> std::optional<std::vector<std::uint8_t>> {
    if (!table) return std::nullopt;
    // Keep the resolver's bytes (nonces rewritten) but not its policy header:
    // the handler sends its own policy.
    auto file = shell::resolve_embedded_file(*table, path, csp);
    if (!file) return std::nullopt;
    return std::move(file->bytes);
  };
  return assets::serve_asset_request(store.get(), embedded, request);
}

void respond_scheme_request(const shell::SchemeRequestContext& ctx, const shell::HttpRequest& request,
                            const shell::Responder& responder) {
  responder.respond(serve_asset_request(ctx.app, request));
}

}  // namespace orvane::lib
