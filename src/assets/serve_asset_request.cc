#include "assets/serve_asset_request.h"

#include "assets/asset_store.h"

namespace orvane::assets {
namespace {

// The folder of the active pack, when a record is active and its folder
// holds index.html. The read lock is held only while the record is copied.
std::optional<std::filesystem::path> active_pack_dir(const AssetStore* store) {
  if (store == nullptr) return std::nullopt;
  auto active = store->active_snapshot();
  if (!active) return std::nullopt;
  return store->resolve_version_dir(active->dir);
}

}  // namespace

shell::HttpResponse serve_asset_request(const AssetStore* store, const EmbeddedLookup& embedded,
                                        const shell::HttpRequest& request) {
  std::string request_path = asset_request_path(request.url);
  return serve_asset_path(active_pack_dir(store), embedded, request_path);
}

}  // namespace orvane::assets
