// The native install as the page sees it through the in-process shell: the
// answer, and the progress events its listener receives from the product's
// emitter.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "lib/dispatch.h"
#include "lib/native_update_commands.h"
#include "loopback_updater.h"
#include "shell/test_context.h"
#include "support/shell/in_process_runtime.h"
#include "support/temp_dir.h"

namespace orvane::lib {
namespace {

using nlohmann::json;

class NativeUpdateInShell : public ::testing::Test {
 protected:
  NativeUpdateInShell() : app_(builder(), testing::test_context(), options()) {
    app_.runtime().wait_ready();
    long long handler = app_.runtime().register_callback("main", [this](json message) {
      std::lock_guard lock(mutex_);
      events_.push_back(message["payload"]);
    });
    auto reply = app_.runtime()
                     .invoke("main", "core:event|listen",
                             {{"event", "native-update-progress"}, {"target", {{"kind", "Any"}}}, {"handler", handler}})
                     .get();
    EXPECT_TRUE(reply.ok) << reply.value;
  }

  testing::InProcessRuntime::Options options() {
    testing::InProcessRuntime::Options o;
    o.user_data_dir = temp_.path() / "data";
    o.home_dir = temp_.path() / "home";
    return o;
  }

  shell::Builder builder() {
    auto builder = testing::builder_with_scheme();
    builder.invoke_handler([this](shell::Invoke& call) { return dispatch_from(table_, call, runtime_); });
    return builder;
  }

  std::vector<json> events() {
    app_.runtime().on_ui([] {});
    std::lock_guard lock(mutex_);
    return events_;
  }

  testing::TempDir temp_;
  testing::HttpsTestServer server_{temp_.path()};
  testing::MinisignTestKey key_ = testing::make_minisign_key();
  std::shared_ptr<test::HandOverRecord> record_ = std::make_shared<test::HandOverRecord>();
  AsyncRuntime runtime_{2, 1};
  const std::vector<CommandRow> table_{
      {"native_update_install", CommandMode::kAsync,
       async_runner<NoArgs>(read_no_args, native_update_install_body([this](const shell::AppHandle&) {
                              return Result<std::shared_ptr<const updater::Updater>>(
                                  test::loopback_updater(server_, key_, temp_.path(), record_));
                            }))}};
  testing::InProcessApp app_;
  std::mutex mutex_;
  std::vector<json> events_;
};

TEST_F(NativeUpdateInShell, ThePageGetsTheFirstEventAndOnePerChunk) {
  const std::string installer = "MZ" + std::string(150000, 'n');
  test::serve_release(server_, key_, installer, installer);
  testing::PageReply reply = app_.runtime().invoke("main", "native_update_install", json{{"extra", 1}}).get();
  ASSERT_TRUE(reply.ok) << reply.value;
  EXPECT_EQ(reply.value["state"], "installing");

  const std::vector<json> seen = events();
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.front(), (json{{"downloaded", 0}, {"total", nullptr}, {"percent", 0}}));
  EXPECT_EQ(seen.back(), (json{{"downloaded", installer.size()}, {"total", installer.size()}, {"percent", 100}}));
}

TEST_F(NativeUpdateInShell, AFailedDownloadSendsOnlyTheFirstEvent) {
  test::serve_release(server_, key_, "gone", "gone", 404);
  testing::PageReply reply = app_.runtime().invoke("main", "native_update_install").get();
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.value, "`Download request failed with status: 404 Not Found`");
  EXPECT_EQ(events(), (std::vector<json>{{{"downloaded", 0}, {"total", nullptr}, {"percent", 0}}}));
}

}  // namespace
}  // namespace orvane::lib
