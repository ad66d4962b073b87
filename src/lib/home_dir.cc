/*
 * Copies the handle into the lookup, which reads the home folder each time it is called.
 */
#include "lib/home_dir.h"

namespace orvane::lib {

documents::HomeDirLookup home_dir_lookup(const shell::AppHandle& app) {
  return [app]() -> Result<std::filesystem::path> {
    const auto& home = app.home_dir();
    if (home.empty()) return make_error("unknown path");
    return home;
  };
}

}  // namespace orvane::lib
