// The native install as the page sees it through the in-process shell: the
// answer, and the progress events its listener receives from the product's
// emitter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/dispatch.h"
#include "lib/native_update_commands.h"
#include "loopback_updater.h"
#include "shell_event_listener.h"
#include "support/installer_bytes.h"
#include "support/temp_dir.h"

namespace orvane::lib {
namespace {

using nlohmann::json;

// A shell whose one command is native_update_install, with the updater built anew for each call
// from the loopback server, and a page listener for native-update-progress events.
class NativeUpdateInShell : public ::testing::Test {
 protected:
  shell::Builder builder() {
    auto builder = testing::builder_with_scheme();
    // Every page call is dispatched on `table_` and `runtime_`, and the lambda holds `this`, so
    // the fixture has to outlive the app built from it.
    builder.invoke_handler([this](shell::Invoke& call) { return dispatch_from(table_, call, runtime_); });
    return builder;
  }

  testing::TempDir temp_;
  testing::HttpsTestServer server_{temp_.path()};
  testing::MinisignTestKey key_ = testing::make_minisign_key();
  std::shared_ptr<test::HandOverRecord> record_ = std::make_shared<test::HandOverRecord>();
  AsyncRuntime runtime_{2, 1};
  // Built without an emit callback, so the events the page sees come from the body's own emitter.
  const std::vector<CommandRow> table_{
      {"native_update_install", CommandMode::kAsync,
       async_runner<NoArgs>(read_no_args, native_update_install_body([this](const shell::AppHandle&) {
                              return Result<std::shared_ptr<const updater::Updater>>(
                                  test::loopback_updater(server_, key_, temp_.path(), record_));
                            }))}};
  // Declared last because members initialize in declaration order: builder() needs `table_` and
  // `runtime_`, and the table's source needs `server_`, `key_`, `temp_` and `record_`.
  test::ListeningApp app_{builder(), temp_.path(), "native-update-progress"};

  std::vector<json> events() { return app_.events(); }
};

TEST_F(NativeUpdateInShell, ThePageGetsTheFirstEventAndOnePerChunk) {
  const std::string installer = testing::debian_package_bytes(std::string(150000, 'n'));
  test::serve_release(server_, key_, installer, installer);
  // The extra key shows that a command reading no arguments still accepts a payload that has some.
  testing::PageReply reply = app_.runtime().invoke("main", "native_update_install", json{{"extra", 1}}).get();
  ASSERT_TRUE(reply.ok) << reply.value;
  EXPECT_EQ(reply.value["state"], "installing");

  const std::vector<json> seen = events();
  ASSERT_GE(seen.size(), 2u);
  // The first event goes out before any byte arrives: nothing downloaded, total unknown (null),
  // percent 0.
  EXPECT_EQ(seen.front(), (json{{"downloaded", 0}, {"total", nullptr}, {"percent", 0}}));
  EXPECT_EQ(seen.back(), (json{{"downloaded", installer.size()}, {"total", installer.size()}, {"percent", 100}}));
}

TEST_F(NativeUpdateInShell, AFailedDownloadSendsOnlyTheFirstEvent) {
  test::serve_release(server_, key_, "gone", "gone", 404);
  testing::PageReply reply = app_.runtime().invoke("main", "native_update_install").get();
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.value, "`Download request failed with status: 404 Not Found`");
  // A refused download still leaves the first event on the page, and nothing after it.
  EXPECT_EQ(events(), (std::vector<json>{{{"downloaded", 0}, {"total", nullptr}, {"percent", 0}}}));
}

}  // namespace
}  // namespace orvane::lib
