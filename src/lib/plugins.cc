/*
 * Both plugins come from marker_plugin: a name and a set-up callback that only returns a default
 * Status.
 */
#include "lib/plugins.h"

namespace orvane::lib {
namespace {

shell::Plugin marker_plugin(const char* name) {
  return shell::Plugin{name, [](shell::AppHandle&) { return Status{}; }, {}};
}

}  // namespace

shell::Plugin native_installer_plugin() { return marker_plugin("native-installer"); }

shell::Plugin docshare_plugin() { return marker_plugin("docshare"); }

}  // namespace orvane::lib
