// The product's start-up: the compiled-in context and the WebKitGTK shell.
// Linked into the executables only, so that tests of start-up need neither.
#include <utility>

#include "config/app_context_builder.h"
#include "lib/startup.h"

namespace orvane::lib {

StartupSteps product_startup_steps() {
  return StartupSteps{
      [](embedded::EmbeddedAssetTable table) { return config::context_thread_body(std::move(table)); },
      [](shell::Builder builder, shell::AppContext context) { return std::move(builder).run(std::move(context)); },
  };
}

void run() { run_with(product_startup_steps()); }

}  // namespace orvane::lib
