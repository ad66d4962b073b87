/*
 * Checks build_app_context, which turns a record of embedded assets into a shell::AppContext. The
 * context holds its own copy of the assets along with compiled-in identity, window, CSP, updater
 * settings, icon, build data and access tables. context_thread_body does the same on another
 * thread from a record moved into it. FakeEmbeddedAssets supplies a map from asset path to
 * contents.
 */
#include <cstdlib>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "config/app_context_builder.h"
#include "config/identity.h"
#include "support/asset_files.h"
#include "support/fake_embedded_assets.h"
#include "support/temp_dir.h"

namespace orvane::config {
namespace {

using orvane::testing::FakeEmbeddedAssets;

TEST(BuildAppContext, CopiesTheTableRecord) {
  auto record =
      std::make_unique<FakeEmbeddedAssets>(std::map<std::string, std::string>{{"/index.html", "<!doctype html>"}});
  // Kept only for comparing addresses; it is never read after the reset.
  const shell::EmbeddedAssets* original = record.get();

  shell::AppContext context = build_app_context(*record);
  record.reset();  // the context's copy must outlive the record it was given

  ASSERT_NE(context.assets, nullptr);
  // A different address shows the assets were copied rather than shared.
  EXPECT_NE(context.assets.get(), original);
  auto page = context.assets->find_asset("/index.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(std::string(page->begin(), page->end()), "<!doctype html>");
  EXPECT_EQ(context.assets->list_assets().size(), 1u);
}

TEST(BuildAppContext, HoldsTheConfiguration) {
  shell::AppContext context = build_app_context(FakeEmbeddedAssets());
  EXPECT_EQ(context.product_name, "Orvane");
  EXPECT_EQ(context.version_text, "1.0.4");
  EXPECT_EQ(context.version.major, 1u);
  EXPECT_EQ(context.version.minor, 0u);
  EXPECT_EQ(context.version.patch, 4u);
  EXPECT_TRUE(context.version.pre_release.empty());
  EXPECT_TRUE(context.version.build.empty());
  EXPECT_EQ(context.authors, "Orvane");
  EXPECT_EQ(context.description, "Orvane business suite");
  EXPECT_EQ(context.package_name, "orvane");
  EXPECT_EQ(context.identifier, "cloud.orvane");
  ASSERT_EQ(context.windows.size(), 1u);
  EXPECT_EQ(context.windows.front().label, "main");
  // Ties the context to the constants in config/identity.h, which identity_test pins separately.
  EXPECT_EQ(context.csp, CONFIGURED_CSP);
  EXPECT_EQ(context.plugins, nlohmann::json({{"updater",
                                              {{"endpoints", {"https://orvane.cloud/app-releases/latest.json"}},
                                               {"pubkey", std::string(UPDATER_PUBKEY)}}}}));
  ASSERT_TRUE(context.default_window_icon.has_value());
  EXPECT_GT(context.default_window_icon->width, 0u);
  EXPECT_EQ(context.build.dev_url, "http://localhost:5173");
  EXPECT_EQ(context.build.frontend_dist, "../web/dist");
  EXPECT_EQ(context.build.icons.size(), 5u);
  // The same counts access_control_test checks on the tables directly.
  EXPECT_EQ(context.access_control.tables.size(), 13u);
  EXPECT_EQ(context.access_control.allowed.size(), 92u);
  EXPECT_FALSE(context.automation_allowed);
}

// The context is compiled in: a test configuration in the environment does
// not reach it.
TEST(BuildAppContext, TheEnvironmentDoesNotReachIt) {
  testing::TempDir folder;
  const auto file = folder.path() / "test-config.json";
  // The file's endpoint host and key differ from the compiled ones, so any effect they had would
  // show up in the checks below.
  testing::write_text_file(file, R"({"productHost":"127.0.0.1:1","updaterPubkey":"dGVzdA=="})");
  ::setenv("ORVANE_TEST_CONFIG", file.c_str(), 1);
  // setenv and unsetenv change the whole process's environment, so the variable is set only for
  // this one call.
  shell::AppContext context = build_app_context(FakeEmbeddedAssets());
  ::unsetenv("ORVANE_TEST_CONFIG");
  EXPECT_EQ(context.plugins["updater"]["endpoints"], nlohmann::json({"https://orvane.cloud/app-releases/latest.json"}));
  EXPECT_EQ(context.plugins["updater"]["pubkey"], std::string(UPDATER_PUBKEY));
}

TEST(BuildAppContext, ContextThreadBodyReturnsTheContext) {
  FakeEmbeddedAssets record(std::map<std::string, std::string>{{"/tenant.json", "{}"}});
  shell::AppContext context;
  std::thread thread(
      [&context, moved = std::move(record)]() mutable { context = context_thread_body(std::move(moved)); });
  // join comes before context is read, so the two threads never touch it at once.
  thread.join();
  ASSERT_NE(context.assets, nullptr);
  EXPECT_TRUE(context.assets->find_asset("/tenant.json").has_value());
  EXPECT_EQ(context.identifier, "cloud.orvane");
}

}  // namespace
}  // namespace orvane::config
