// The product's start-up: the compiled-in context and the WebKitGTK shell.
// Linked into the executables only, so that tests of start-up need neither.
#include <utility>

#include "config/app_context_builder.h"
#include "lib/startup.h"
#if defined(ORVANE_TEST_BUILD)
#include "lib/test_config.h"
#endif

namespace orvane::lib {

StartupSteps product_startup_steps() {
  return StartupSteps{
      [](embedded::EmbeddedAssetTable table) { return config::context_thread_body(std::move(table)); },
      [](shell::Builder builder, shell::AppContext context) { return std::move(builder).run(std::move(context)); },
      shell::Builder::data_dir,
  };
}

#if defined(ORVANE_TEST_BUILD)
// The test build reads its test configuration before anything else exists,
// so that a bad one stops it without a window.
void run() {
  StartupSteps steps = product_startup_steps();
  Result<std::optional<TestConfig>> config = test_config_from_environment();
  if (!config) fatal_stop(std::string(TEST_CONFIG_FAILURE) + config.error());
  if (*config) {
    install_test_config(**config);
    steps.build_context = [build = std::move(steps.build_context),
                           test = **config](embedded::EmbeddedAssetTable table) {
      shell::AppContext context = build(std::move(table));
      apply_test_config(test, context);
      return context;
    };
  }
  run_with(steps);
}
#else
void run() { run_with(product_startup_steps()); }
#endif

}  // namespace orvane::lib
