/*
 * Checks that assembling the app with the compiled-in context and the in-process runtime opens the
 * asset store, makes the documents folder, opens the main window and serves pages through the
 * orvane scheme. It also checks that a failing setup step ends the process with the setup message.
 * Each test gets its own Folders for user data and home, builds an InProcessApp, and waits for
 * ready before it looks at anything. get() sends a request through the main window's scheme
 * handler, and header() reads the response that comes back.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/asset_store.h"
#include "assets/shell_version.h"
#include "assets/state_file.h"
#include "config/app_context_builder.h"
#include "embedded/embedded_asset_table.h"
#include "lib/scheme_request.h"
#include "lib/startup.h"
#include "shell/runtime.h"
#include "support/asset_files.h"
#include "support/shell/in_process_runtime.h"
#include "support/temp_dir.h"

namespace orvane::lib {
namespace {

namespace fs = std::filesystem;
using testing::InProcessApp;
using testing::InProcessRuntime;

// Built from the compiled-in asset table, so the tests see the same window list and command grants
// that the shipped context carries.
shell::AppContext product_context() { return config::build_app_context(embedded::compiled_in_table()); }

// Each Folders owns a fresh temporary directory, so no two tests share a store, a lock or a
// documents folder.
struct Folders {
  testing::TempDir tmp;
  InProcessRuntime::Options options() const {
    InProcessRuntime::Options o;
    o.user_data_dir = tmp.path() / "data";
    o.home_dir = tmp.path() / "home";
    return o;
  }
  // The tests expect the runtime to place this app's data folder under user_data_dir with this
  // name, and the store under it in web-assets.
  fs::path app_data() const { return tmp.path() / "data" / "cloud.orvane"; }
  fs::path store_root() const { return app_data() / "web-assets"; }
};

// The method is left at its default, and the call blocks on the runtime's future until the
// response arrives.
shell::HttpResponse get(InProcessApp& app, const std::string& url) {
  shell::HttpRequest request;
  request.url = url;
  return app.runtime().request("main", "orvane", request).get();
}

// Header names are compared exactly, so a different case does not match; an absent header gives an
// empty string.
std::string header(const shell::HttpResponse& response, const std::string& name) {
  for (const auto& [key, value] : response.headers)
    if (key == name) return value;
  return {};
}

TEST(SetupApp, OpensTheStoreCreatesTheDocumentsFolderAndTheMainWindow) {
  Folders folders;
  InProcessApp app(assemble_builder(), product_context(), folders.options());
  app.runtime().wait_ready();

  EXPECT_NE(app.runtime().handle().try_state<assets::AssetStore>(), nullptr);
  EXPECT_TRUE(fs::is_directory(folders.store_root() / "versions"));
  EXPECT_TRUE(fs::is_directory(folders.tmp.path() / "home" / "orvane"));
  // Window lookup runs on the UI thread through on_ui.
  auto window = app.runtime().on_ui([&] { return app.runtime().find_window("main"); });
  ASSERT_NE(window, nullptr);

  auto page = get(app, "orvane://localhost/native/setup.html");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(header(page, "Content-Type"), "text/html");
  EXPECT_NE(std::string(page.body.begin(), page.body.end()).find("Version 1.0.4"), std::string::npos);
}

TEST(SetupApp, TheWindowIsServedFromTheActivePack) {
  Folders folders;
  // The pack and its active.json, recorded with the running SHELL_VERSION, exist before the app
  // starts, so setup finds pack 7 already active.
  const auto pack = testing::make_pack(folders.store_root(), "versions/7");
  testing::write_text_file(pack / "index.html", "<!doctype html><title>pack 7</title>");
  assets::ActiveAsset active{7, "seven", "versions/7", std::string(assets::SHELL_VERSION), std::nullopt};
  ASSERT_TRUE(assets::write_asset_state(folders.store_root() / "active.json", active).ok());

  InProcessApp app(assemble_builder(), product_context(), folders.options());
  app.runtime().wait_ready();

  auto page = get(app, "orvane://localhost/");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(std::string(page.body.begin(), page.body.end()), "<!doctype html><title>pack 7</title>");
  // A file only the embedded front end has is not taken from it.
  EXPECT_EQ(get(app, "orvane://localhost/receipt.html").status, 404);
}

// A plain file at home/orvane keeps the documents folder from being made, yet setup goes on to
// create the window.
TEST(SetupApp, AnUncreatableDocumentsFolderStillOpensTheWindow) {
  Folders folders;
  testing::write_text_file(folders.tmp.path() / "home" / "orvane", "a file where the folder belongs");
  InProcessApp app(assemble_builder(), product_context(), folders.options());
  app.runtime().wait_ready();
  EXPECT_NE(app.runtime().on_ui([&] { return app.runtime().find_window("main"); }), nullptr);
}

TEST(SetupApp, FailuresStopTheProgramWithTheSetupMessage) {
  // Forked at the check, so the child uses this process's folders, which this
  // process removes; no application thread runs here at that point.
  GTEST_FLAG_SET(death_test_style, "fast");
  // The leading ^ makes the setup message start the matched stderr text.
  const std::string prefix = "^Failed to setup app: error encountered during setup hook: ";

  Folders no_window;
  EXPECT_EXIT(
      {
        auto context = product_context();
        context.windows.clear();
        InProcessApp app(assemble_builder(), std::move(context), no_window.options());
        (void)app.wait_exit();
      },
      ::testing::ExitedWithCode(shell::SETUP_FAILURE_EXIT_STATUS), prefix + "missing main window configuration\n$");

  // The store was opened (and reconciled on disk) before the window list was looked at.
  EXPECT_TRUE(fs::is_directory(no_window.store_root() / "versions"));
  // The documents folder was also made before the failing window check.
  EXPECT_TRUE(fs::is_directory(no_window.tmp.path() / "home" / "orvane"));

  Folders blocked_store;
  // A file at the store root blocks the store's versions folder; the expected text ends with no $,
  // so whatever follows the prefix is not checked.
  testing::write_text_file(blocked_store.store_root(), "a file where the store belongs");
  EXPECT_EXIT(
      {
        InProcessApp app(assemble_builder(), product_context(), blocked_store.options());
        (void)app.wait_exit();
      },
      ::testing::ExitedWithCode(shell::SETUP_FAILURE_EXIT_STATUS),
      prefix + "could not create asset versions directory: ");
  // A store that cannot open stops the step before the documents folder.
  EXPECT_FALSE(fs::exists(blocked_store.tmp.path() / "home" / "orvane"));
}

// The two records differ only in label, and the second one is labelled main; only the first,
// labelled first, becomes a window.
TEST(SetupApp, OnlyTheFirstWindowRecordIsCreatedWhateverItsLabel) {
  Folders folders;
  auto context = product_context();
  shell::WindowConfig first = context.windows.front();
  first.label = "first";
  shell::WindowConfig second = first;
  second.label = "main";
  context.windows = {first, second};
  InProcessApp app(assemble_builder(), std::move(context), folders.options());
  app.runtime().wait_ready();

  auto labels = app.runtime().on_ui([&] {
    std::vector<std::string> out;
    for (const auto& window : app.runtime().windows()) out.push_back(window->label());
    return out;
  });
  EXPECT_EQ(labels, std::vector<std::string>{"first"});
}

// What the scheme handler hands to the responder is what serve_asset_request
// built: status, every header in order, and the body.
TEST(SchemeRequests, ReachThePageAsServed) {
  // Each case compares serve_asset_request called directly on the UI thread with the response
  // delivered through the scheme. The cases cover a query string, POST, HEAD and an encoded parent
  // path.
  Folders folders;
  InProcessApp app(assemble_builder(), product_context(), folders.options());
  app.runtime().wait_ready();
  struct Case {
    std::string method, url;
    // For the setup page only the body sizes are compared.
    bool same_body;  // pages with style nonces differ in them per response
  };
  const std::vector<Case> cases = {
      {"GET", "orvane://localhost/index.html", true}, {"GET", "orvane://localhost/tenant.json?x=1", true},
      {"POST", "orvane://localhost/app/", true},      {"HEAD", "orvane://localhost/robots.txt", true},
      {"GET", "orvane://localhost/..%2Fx", true},     {"GET", "orvane://localhost/native/setup.html", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.url);
    shell::HttpRequest request;
    request.method = c.method;
    request.url = c.url;
    auto handle = app.runtime().handle();
    // The handle is taken outside on_ui and captured by reference, so the direct call serves the
    // same state the scheme handler uses.
    auto direct = app.runtime().on_ui([&] { return serve_asset_request(handle, request); });
    auto delivered = app.runtime().request("main", "orvane", request).get();
    EXPECT_EQ(delivered.status, direct.status);
    EXPECT_EQ(delivered.headers, direct.headers);
    if (c.same_body) {
      EXPECT_EQ(delivered.body, direct.body);
    } else {
      EXPECT_EQ(delivered.body.size(), direct.body.size());
    }
  }
}

// An unregistered command comes back as a failed reply with this exact text.
TEST(SetupApp, AnUnknownCommandIsNotFound) {
  Folders folders;
  InProcessApp app(assemble_builder(), product_context(), folders.options());
  app.runtime().wait_ready();
  auto reply = app.runtime().invoke("main", "no_such_command").get();
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.value, "Command no_such_command not found");
}

TEST(SetupApp, TheCompiledInGrantsDecideTheShellsOwnCommands) {
  Folders folders;
  InProcessApp app(assemble_builder(), product_context(), folders.options());
  app.runtime().wait_ready();

  // The listen is granted, with handler 1 as the callback id. Every plugin command below is
  // refused with a message that contains not allowed.
  auto listen =
      app.runtime().invoke("main", "core:event|listen",
                           {{"event", "orvane-download-progress"}, {"target", {{"kind", "Any"}}}, {"handler", 1}});
  EXPECT_TRUE(listen.get().ok);

  for (const char* refused : {"plugin:updater|check", "plugin:updater|download_and_install",
                              "plugin:docshare|print_pdf", "plugin:docshare|share_file",
                              "plugin:native-installer|install_apk", "plugin:native-installer|install_status"}) {
    SCOPED_TRACE(refused);
    auto reply = app.runtime().invoke("main", refused).get();
    EXPECT_FALSE(reply.ok);
    EXPECT_NE(reply.value.get<std::string>().find("not allowed"), std::string::npos) << reply.value;
  }
}

}  // namespace
}  // namespace orvane::lib
