/*
 * Registers the opened asset store as shared app state and prepares the documents folder. It then
 * builds the main window from the first configured window entry and lets that window answer
 * hand-over requests.
 */
#include "lib/setup.h"

#include "assets/asset_store.h"
#include "documents/document_folder.h"
#include "lib/home_dir.h"
#include "lib/single_instance.h"

namespace orvane::lib {

Status setup_app(shell::AppHandle& app) {
  auto store = assets::AssetStore::open(app);
  if (!store) return make_error(store.error());
  app.state().manage_shared<assets::AssetStore>(std::move(store.value()));

  documents::ensure_document_folder(home_dir_lookup(app));

  const auto& windows = app.config().windows;
  // An empty window list fails set-up even though the store is already registered by this point.
  if (windows.empty()) return make_error("missing main window configuration");
  const shell::WindowConfig record = windows.front();
  auto window = app.create_window(record);
  if (!window) return make_error(window.error());
  serve_hand_overs(*window);
  return {};
}

}  // namespace orvane::lib
