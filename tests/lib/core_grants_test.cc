// The product's grants on the shell's own command groups: the window "main"
// reaches every query of the default sets, and the changes outside them stay
// refused.
#include <gtest/gtest.h>

#include <string>

#include "config/access_control_grants.h"
#include "shell/shell.h"
#include "support/shell/in_process_runtime.h"

namespace orvane::lib {
namespace {

using nlohmann::json;

// A failed table load is reported through EXPECT, but the context is still returned, without
// access control.
shell::AppContext product_grants_context() {
  shell::AppContext context;
  context.product_name = "Orvane";
  context.version_text = "1.0.4";
  context.identifier = "test.orvane.grants";
  auto tables = config::acl::access_control_tables();
  EXPECT_TRUE(tables) << tables.error();
  if (tables) context.access_control = *tables;
  shell::WindowConfig main;
  main.url = "orvane://localhost/index.html";
  context.windows.push_back(main);
  return context;
}

// The window's URL uses the orvane scheme; this handler answers 404 to every request.
shell::Builder builder() {
  auto builder = shell::Builder::with_defaults();
  builder.register_uri_scheme(
      "orvane", [](const shell::SchemeRequestContext&, const shell::HttpRequest&, const shell::Responder& responder) {
        responder.respond({404, {}, {}});
      });
  return builder;
}

TEST(ProductGrants, MainReachesTheQueriesButNotTheChanges) {
  testing::InProcessApp app(builder(), product_grants_context());
  // Invokes as the window "main" and blocks on the reply.
  auto call = [&](const std::string& command, json args = json::object()) {
    return app.runtime().invoke("main", command, std::move(args)).get();
  };
  EXPECT_EQ(call("core:app|version").value, "1.0.4");
  EXPECT_EQ(call("core:path|join", {{"paths", {"a", "b"}}}).value, "a/b");
  EXPECT_EQ(call("core:window|get_all_windows").value, json::array({"main"}));
  EXPECT_EQ(call("core:webview|get_all_webviews").value, json::array({{{"label", "main"}, {"windowLabel", "main"}}}));
  // Granted, and answered by the shell (this backend has no window system).
  for (const char* granted : {"core:window|inner_size", "core:window|internal_toggle_maximize",
                              "core:webview|webview_size", "core:webview|internal_toggle_devtools"}) {
    // Granted commands pass the permission check and reach the shell, whose answer differs from
    // the refusal text below.
    EXPECT_EQ(call(granted).value, "windows cannot be queried or changed in this shell") << granted;
  }
  for (const std::string refused :
       {"core:window|set_title", "core:window|set_size", "core:window|set_position", "core:window|minimize",
        "core:window|maximize", "core:window|set_fullscreen", "core:window|set_focus", "core:window|close",
        "core:window|destroy", "core:webview|set_webview_zoom"}) {
    // Each refusal names the command and the window, so a missing grant is told apart from a
    // failure inside the shell.
    auto reply = call(refused, {{"title", "x"}});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, refused + " not allowed. No permission grants it to the window \"main\"");
  }
}

}  // namespace
}  // namespace orvane::lib
